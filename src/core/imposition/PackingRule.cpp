/*
 * Feeds pages to the packer and turns the sheets it closes into steps for the run, finding each
 * piece's page again by the order in which it was added.
 */
#include "imposition/PackingRule.h"

#include <QStringList>

namespace tessavo {

QList<SheetStep> PackingRule::add(const LookaheadPtr& page) {
    // Held before the packer sees it, since add may return this page's sheet at once. _added must
    // rise once per packer add, or the indexes no longer match.
    _held.insert(_added++, page);
    return _steps(_packer.add(page->pageSize, page->keptWithItsFile));
}

QList<SheetStep> PackingRule::finish() {
    return _steps(_packer.finish());
}

QList<LookaheadPtr> PackingRule::held() const {
    return _held.values();
}

QList<SheetStep> PackingRule::_steps(const QList<PackedSheet>& sheets) {
    QList<SheetStep> steps;
    for (const PackedSheet& sheet : sheets) {
        SheetStep step;
        QStringList names;
        for (const PackedPiece& piece : sheet.pieces) {
            // Taken out, so that held() lists just the pages without a sheet.
            const LookaheadPtr page = _held.take(piece.index);
            names.append(page->name);
            step.pages.append(page);
        }
        const bool alone = sheet.pieces.size() == 1 && sheet.pieces.constFirst().scale == PieceScale::Sheet;
        step.line =
            (alone ? QStringLiteral("直通: ") : QStringLiteral("拼版: ")) + names.join(QStringLiteral(" + "));
        step.packed = sheet;
        steps.append(std::move(step));
    }
    return steps;
}

} // namespace tessavo
