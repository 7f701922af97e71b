#include "history/RunHistory.h"

#include "history/HistoryStore.h"
#include "invoices/ContentHash.h"
#include "protocol/AppError.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace tessavo {

namespace {

// A plain integer parameter (async/Tasks.h, rule 2).
QCoro::Task<> waitFor(qint64 ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(int(ms));
    co_await timer;
}

} // namespace

RunHistory::RunHistory(HistoryStore& store, ProblemCallback onProblem, Clock clock)
    : RunHistory(store, std::move(onProblem), std::move(clock), Retry()) {}

RunHistory::RunHistory(HistoryStore& store, ProblemCallback onProblem, Clock clock, Retry retry)
    : _store(store)
    , _onProblem(std::move(onProblem))
    , _clock(std::move(clock))
    , _retry(retry) {}

QString RunHistory::problemLine(const QString& errorText) {
    return QStringLiteral("打印历史不可用，继续打印但不记录: ") + errorText;
}

QString RunHistory::unrecordedWarning(const QList<UnrecordedBatch>& batches) {
    QStringList printed;
    QStringList previewed;
    QStringList others;
    for (const UnrecordedBatch& batch : batches) {
        if (batch.outcome == InvoiceOutcome::Printed)
            printed.append(batch.batchName);
        else if (batch.outcome == InvoiceOutcome::Preview)
            previewed.append(batch.batchName);
        else
            others.append(batch.batchName);
    }
    const QString separator = QStringLiteral("、");
    QStringList groups;
    if (!printed.isEmpty())
        groups.append(printed.join(separator) + QStringLiteral(" 已打印但未记入历史"));
    if (!previewed.isEmpty())
        groups.append(previewed.join(separator) + QStringLiteral(" 已预览但未记入历史"));
    if (!others.isEmpty())
        groups.append(others.join(separator) + QStringLiteral(" 未记入历史"));
    return groups.isEmpty() ? QString() : QStringLiteral("⚠ ") + groups.join(QStringLiteral("；"));
}

QDateTime RunHistory::now() const {
    return (_clock ? _clock() : QDateTime::currentDateTimeUtc()).toUTC();
}

void RunHistory::fail(const std::exception_ptr& error) {
    if (_told)
        return;
    _told = true;
    if (_onProblem)
        _onProblem(errorText(error));
}

QList<UnrecordedBatch> RunHistory::unrecorded() const {
    QList<UnrecordedBatch> batches;
    for (const BatchRecord& batch : _pending)
        batches.append({batch.batchName, batch.outcome});
    return batches;
}

QCoro::Task<> RunHistory::flush() {
    // Once a write has failed all its tries, each later one is tried once: a history locked for good
    // costs each batch one busy timeout, not several.
    const int attempts = _behind ? 1 : std::max(_retry.attempts, 1);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            co_await waitFor(_retry.pause.count());
        std::exception_ptr error;
        try {
            if (_start && !_runId)
                _runId = co_await _store.beginRun(*_start);
            while (_runId && !_pending.isEmpty()) {
                BatchRecord batch = _pending.first();
                batch.runId = *_runId;
                co_await _store.recordBatch(batch);
                _pending.removeFirst();
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            _behind = false;
            co_return;
        }
        fail(error);
    }
    _behind = true;
}

QCoro::Task<> RunHistory::begin(RunMode mode, const QString& printer) {
    _printer = mode == RunMode::Print ? printer : QString();
    _start = RunStart{now(), mode, _printer};
    _runId.reset();
    co_await flush();
}

QCoro::Task<> RunHistory::record(InvoiceOutcome outcome, const QString& printer, const QString& batchName,
                                 const QList<PdfProcessingService::PlacedFile>& files) {
    if (!_start)
        co_return;
    BatchRecord batch;
    batch.recordedAt = now();
    batch.outcome = outcome;
    if (outcome != InvoiceOutcome::Preview)
        batch.printer = printer;
    if (outcome != InvoiceOutcome::Preview && printer.isEmpty())
        batch.printer = _printer;
    batch.batchName = batchName;
    for (const PdfProcessingService::PlacedFile& placed : files) {
        // What the run read and printed; the intake's reading of the file where the run has none.
        const InvoiceIdentity& identity =
            placed.identity.sha256.isEmpty() ? placed.file->identity() : placed.identity;
        // Absolute: the history page puts files back from any working directory.
        batch.invoices.append({QFileInfo(placed.file->path()).absoluteFilePath(), identity.sha256,
                               placed.pageSizePoints, identity.invoiceNumber, identity.fields});
    }
    // A file the intake did not read (or could not) is hashed now: the history always says what was sent.
    for (InvoiceFile& invoice : batch.invoices) {
        if (!invoice.sha256.isEmpty())
            continue;
        try {
            invoice.sha256 = co_await ContentHash::ofFile(invoice.filePath);
        } catch (...) {
            // Gone since it was printed: recorded without its content.
        }
    }
    // A batch without invoices writes nothing: nothing to keep either.
    if (batch.invoices.isEmpty())
        co_return;
    _pending.append(batch);
    co_await flush();
}

QCoro::Task<> RunHistory::finish() {
    if (isBroken())
        co_await flush();
}

} // namespace tessavo
