/*
 * Holds back at most one small page and settles with each new page whether it pairs, passes or
 * waits. Small A, large B, small C give B alone, then A with C; if A is kept with its file, A goes
 * alone before B and C waits.
 */
#include "imposition/PairingRule.h"

#include "engine/PdfPageSizeInfo.h"

namespace tessavo {

// Needs a waiting page: its name is read and its pointer copied into the step before the reset.
SheetStep PairingRule::_lone() {
    SheetStep step{QStringLiteral("收尾: ") + _waiting->name + QStringLiteral(" (单独成页)"),
                   {_waiting},
                   SheetLayout::Lone,
                   std::nullopt};
    _waiting.reset();
    return step;
}

QList<SheetStep> PairingRule::add(const LookaheadPtr& page) {
    QList<SheetStep> steps;
    // The page count is 1 because one page is judged by itself, however long its file is.
    if (!isSmallInvoice(PdfPageSizeInfo(page->pageSize.width(), page->pageSize.height(), 1))) {
        if (_waiting && _waiting->keptWithItsFile)
            steps.append(_lone());
        steps.append({QStringLiteral("直通: ") + page->name, {page}, SheetLayout::Full, std::nullopt});
    } else if (!_waiting) {
        // A step without pages is only a log line; the run adds no sheet for it.
        steps.append({QStringLiteral("缓冲: ") + page->name + QStringLiteral(" (等待配对)"), {}, {}, {}});
        _waiting = page;
    } else {
        steps.append({QStringLiteral("拼版: ") + _waiting->name + QStringLiteral(" + ") + page->name,
                      {_waiting, page},
                      SheetLayout::Pair,
                      std::nullopt});
        _waiting.reset();
    }
    return steps;
}

QList<SheetStep> PairingRule::finish() {
    if (!_waiting)
        return {};
    return {_lone()};
}

QList<LookaheadPtr> PairingRule::held() const {
    if (!_waiting)
        return {};
    return {_waiting};
}

} // namespace tessavo
