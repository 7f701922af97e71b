#include "history/RunHistory.h"

#include "errors/AppError.h"
#include "history/HistoryStore.h"
#include "invoices/ContentHash.h"

#include <QCoroFuture>
#include <QFileInfo>

namespace tessavo {

RunHistory::RunHistory(HistoryStore& store, ProblemCallback onProblem, Clock clock)
    : _store(store)
    , _onProblem(std::move(onProblem))
    , _clock(std::move(clock)) {}

QString RunHistory::problemLine(const QString& errorText) {
    return QStringLiteral("打印历史不可用，继续打印但不记录: ") + errorText;
}

QDateTime RunHistory::now() const {
    return (_clock ? _clock() : QDateTime::currentDateTimeUtc()).toUTC();
}

void RunHistory::fail(const std::exception_ptr& error) {
    _broken = true;
    if (_onProblem)
        _onProblem(errorText(error));
}

QCoro::Task<> RunHistory::begin(RunMode mode, const QString& printer) {
    if (_broken)
        co_return;
    _printer = mode == RunMode::Print ? printer : QString();
    // Named, not a temporary in the co_await expression: GCC 12 destroys such temporaries twice.
    const RunStart start{now(), mode, _printer};
    std::exception_ptr error;
    try {
        _runId = co_await _store.beginRun(start);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        fail(error);
}

QCoro::Task<> RunHistory::record(InvoiceOutcome outcome, const QString& printer, const QString& batchName,
                                 const QList<PdfProcessingService::PlacedFile>& files) {
    if (_broken || !_runId)
        co_return;
    BatchRecord batch;
    batch.runId = *_runId;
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
                               placed.pageSizePoints, identity.invoiceNumber});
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
    std::exception_ptr error;
    try {
        co_await _store.recordBatch(batch);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        fail(error);
}

} // namespace tessavo
