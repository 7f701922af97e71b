/*
 * Decides whether a file whose content changed may stay in the run: true keeps it, false leaves it
 * out. check() wraps the object in a callback that starts recheck with heap copies of its
 * arguments. That coroutine compares the new identity with the rest of the list first and consults
 * the history only afterwards, so a duplicate never leads to a query or a question.
 */
#include "printing/ChangedFileRecheck.h"

#include "history/HistoryRecords.h"
#include "history/HistoryStore.h"
#include "invoices/DuplicateCheck.h"

#include <QCoroFuture>

#include <memory>

namespace tessavo {

namespace {

// An invalid time means no known printing: a valid one wins over it, and two invalid ones give an
// invalid result, which recheck takes as not printed before.
QDateTime later(const QDateTime& a, const QDateTime& b) {
    if (!a.isValid())
        return b;
    return b.isValid() && b > a ? b : a;
}

} // namespace

ChangedFileRecheck::ChangedFileRecheck(const QList<QueuedFilePtr>& files, HistoryStore* history,
                                       LogCallback log, ReprintQuestion askReprint)
    : _files(files)
    , _history(history)
    , _log(std::move(log))
    , _askReprint(std::move(askReprint)) {}

PdfProcessingService::ChangedFileCheck ChangedFileRecheck::check() const {
    return [this](const QueuedFilePtr& file, const InvoiceIdentity& now) {
        return recheck(this, new QueuedFilePtr(file), new InvoiceIdentity(now));
    };
}

QCoro::Task<bool> ChangedFileRecheck::recheck(const ChangedFileRecheck* self, QueuedFilePtr* rawFile,
                                              InvoiceIdentity* rawNow) {
    const std::unique_ptr<QueuedFilePtr> file(rawFile);
    const std::unique_ptr<InvoiceIdentity> now(rawNow);
    const QString name = (*file)->displayName();

    QList<ListedInvoice> others;
    for (const QueuedFilePtr& other : self->_files) {
        // The file itself is skipped, or it could be reported as a duplicate of itself.
        if (other != *file)
            others.append({other->displayName(), other->identity()});
    }
    if (const std::optional<Duplicate> duplicate = DuplicateCheck::find(others, *now)) {
        if (self->_log)
            self->_log(DuplicateCheck::line(name, *duplicate));
        co_return false;
    }

    if (!self->_history)
        co_return true;
    QDateTime printedAt;
    try {
        const QStringList sha256s{now->sha256};
        const QStringList numbers{now->invoiceNumber};
        const QHash<QString, QDateTime> byContent = co_await self->_history->printedBefore(sha256s);
        const QHash<QString, QDateTime> byNumber = co_await self->_history->numbersPrintedBefore(numbers);
        // Without an invoice number the content alone decides. Content printed on Monday and the
        // number on Wednesday give Wednesday, the time shown in the question and the log.
        printedAt = later(byContent.value(now->sha256),
                          now->invoiceNumber.isEmpty() ? QDateTime() : byNumber.value(now->invoiceNumber));
    } catch (...) {
        // The run reports a history that does not work; the file prints as any other would.
        co_return true;
    }
    // The question is put only when an earlier printing was found; with no callback set, such a
    // file is left out.
    if (!printedAt.isValid() || (self->_askReprint && self->_askReprint(name, printedAt)))
        co_return true;
    if (self->_log)
        self->_log(QStringLiteral("已跳过已打印的文件: ") + name + QStringLiteral(" (") +
                   printedLabel(printedAt) + QLatin1Char(')'));
    co_return false;
}

} // namespace tessavo
