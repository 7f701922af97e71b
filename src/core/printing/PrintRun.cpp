#include "printing/PrintRun.h"

#include "errors/AppError.h"
#include "history/RunHistory.h"
#include "imposition/PdfProcessingService.h"
#include "printing/BatchOutput.h"
#include "printing/RunProgress.h"

#include <QCoroTimer>
#include <QTimer>

#include <memory>
#include <numeric>

namespace tessavo {

namespace {

// Names the product's pause even when a test shortens it: the words are the user's, the pause the run's.
QString pauseLine() {
    using namespace std::chrono;
    return QStringLiteral("等待 %1 秒以保护打印机...")
        .arg(duration_cast<seconds>(AppDefaults::batchPause).count());
}

// The working state of one run, owned by its coroutine so that the caller's log callback may be a
// temporary.
struct RunCall {
    const QList<QueuedFilePtr>& files;
    qint64 batchPageLimit;
    const PdfProcessingService* engine; // none when the batches are prepared
    const BatchOutput& output;
    LogCallback log;
    std::chrono::milliseconds pause;
    RunProgress* progress;
    SheetOptions options;
    RunHistory* history;
    PdfProcessingService::ChangedFileCheck onChanged;
    const PreparedBatches* prepared = nullptr; // made before the run: sent as they are
    PrintRun::InvoiceFieldsLookup invoiceFields;

    void write(const QString& line) const {
        if (log)
            log(line);
    }
};

// QCoro::sleepFor's coarse timer may fire up to 5 % early; the pause is the printer's minimum. A plain
// integer parameter (async/Tasks.h, rule 2).
QString batchName(qsizetype number) {
    return QStringLiteral("批次_") + QString::number(number);
}

// A stop on `progress` cuts the pause short.
QCoro::Task<> pauseFor(qint64 ms, RunProgress* progress) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(int(ms));
    if (progress) {
        QObject::connect(progress, &RunProgress::stopRequested, &timer, [&timer] { timer.start(0); });
        if (progress->isStopRequested()) // asked for while the pause was being announced
            timer.start(0);
    }
    co_await timer;
}

InvoiceOutcome historyOutcome(BatchOutput::Sent::Outcome outcome) {
    switch (outcome) {
    case BatchOutput::Sent::Outcome::Printed:
        return InvoiceOutcome::Printed;
    case BatchOutput::Sent::Outcome::Previewed:
        return InvoiceOutcome::Preview;
    case BatchOutput::Sent::Outcome::Unknown:
        return InvoiceOutcome::Unknown;
    case BatchOutput::Sent::Outcome::NotReached:
        break;
    }
    return InvoiceOutcome::Failed;
}

// Sub-steps of one batch; an error here is the run's to report, since the output step reports its own.
// `recorded` tells whether the batch's outcome has reached the history (or there is none).
QCoro::Task<BatchOutput::Sent::Outcome> outputBatch(const RunCall* call, const QByteArray* batch,
                                                    const QList<PdfProcessingService::PlacedFile>* placed,
                                                    qsizetype number, qsizetype count, bool* recorded) {
    call->write(QStringLiteral("\n打印批次 ") + QString::number(number) + QLatin1Char('/') +
                QString::number(count) + QStringLiteral("..."));
    const QString name = batchName(number);
    const BatchOutput::Sent sent = co_await call->output.send(*batch, name, call->log);
    if (call->history)
        co_await call->history->record(historyOutcome(sent.outcome), sent.printer, name, *placed);
    *recorded = true;
    if (number < count && !(call->progress && call->progress->isStopRequested())) {
        call->write(pauseLine());
        if (call->progress)
            call->progress->pausing();
        co_await pauseFor(call->pause.count(), call->progress);
    }
    co_return sent.outcome;
}

// The one way a run's batches are made, whether they are sent at once or shown first. The printer's
// margins are read before the sheets are made, in preview mode too: what is previewed is what would print.
QCoro::Task<> buildBatches(RunCall* call, const LogCallback* engineLog,
                           const PdfProcessingService::BatchCallback* keep) {
    if (call->options.margin.kind == SheetMargin::Kind::Printer)
        call->options.printerMargins = co_await call->output.printerMargins(call->log);
    co_await call->engine->batchProcessFiles(call->files, call->batchPageLimit, *engineLog, *keep,
                                             call->options, call->onChanged);
}

// Takes ownership of `raw` (async/Tasks.h, rule 2).
QCoro::Task<PrintRun::Result> runPrint(RunCall* raw) {
    const std::unique_ptr<RunCall> call(raw);
    call->write(QStringLiteral("开始处理 ") + QString::number(call->files.size()) +
                QStringLiteral(" 个文件..."));

    QList<QByteArray> batches;
    QList<qsizetype> sheets;
    QList<QList<PdfProcessingService::PlacedFile>> placed;
    std::exception_ptr engineError;
    const PdfProcessingService::BatchCallback keep =
        [&batches, &sheets, &placed](const QByteArray& batch, qsizetype sheetCount,
                                     const QList<PdfProcessingService::PlacedFile>& files) {
            batches.append(batch);
            sheets.append(sheetCount);
            placed.append(files);
        };
    if (call->prepared) {
        for (const QString& line : call->prepared->log)
            call->write(line);
        for (const PreparedBatches::Batch& batch : call->prepared->batches)
            keep(batch.pdf, batch.sheetCount, batch.placed);
    } else {
        try {
            co_await buildBatches(call.get(), &call->log, &keep);
            if (call->options.summarySheet && !batches.isEmpty())
                RunSummarySheet::putInFront(batches.first(), sheets.first(), placed, call->invoiceFields,
                                            batchName(1), call->log);
        } catch (...) {
            engineError = std::current_exception();
        }
    }
    if (engineError) {
        // The engine logs nothing about its own failure; without this line the run would end in silence.
        call->write(QStringLiteral("✗ 处理失败: ") + errorText(engineError));
        std::rethrow_exception(engineError);
    }

    PrintRun::Result result;
    result.batchCount = batches.size();
    if (call->progress)
        call->progress->built(batches.size(), std::accumulate(sheets.cbegin(), sheets.cend(), qsizetype(0)));
    call->write(QStringLiteral("\n生成了 ") + QString::number(batches.size()) + QStringLiteral(" 个批次"));
    if (call->history && !batches.isEmpty()) {
        const bool preview = call->output.previewEnabled();
        // Not a co_await inside ?: : GCC 12 destroys class-type temporaries of a co_await expression twice.
        QString printer;
        if (!preview)
            printer = co_await call->output.printerInUse();
        co_await call->history->begin(preview ? RunMode::Preview : RunMode::Print, printer);
    }
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const qsizetype number = i + 1;
        if (call->progress && call->progress->isStopRequested()) {
            result.notSent.append(batchName(number));
            continue;
        }
        if (call->progress)
            call->progress->sending(number);
        std::exception_ptr error;
        BatchOutput::Sent::Outcome outcome = BatchOutput::Sent::Outcome::NotReached;
        bool recorded = false;
        try {
            outcome = co_await outputBatch(call.get(), &batches.at(i), &placed.at(i), number, batches.size(),
                                           &recorded);
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            call->write(QStringLiteral("批次 ") + QString::number(number) + QStringLiteral(" 打印失败: ") +
                        errorText(error));
        if (call->history && !recorded) {
            // Named: GCC 12 destroys class-type temporaries of a co_await expression twice.
            const QString name = batchName(number);
            const QString defaultPrinter;
            co_await call->history->record(InvoiceOutcome::Failed, defaultPrinter, name, placed.at(i));
        }
        if (outcome == BatchOutput::Sent::Outcome::Unknown) {
            result.unknown.append(batchName(number));
        } else if (outcome == BatchOutput::Sent::Outcome::NotReached) {
            ++result.failedCount;
            result.failed.append(batchName(number));
            for (const PdfProcessingService::PlacedFile& file : placed.at(i))
                result.failedFiles.append({file.file, batchName(number)});
        }
        if (call->progress)
            call->progress->sent(sheets.at(i));
    }
    if (call->history) {
        co_await call->history->finish();
        result.unrecorded = call->history->unrecorded();
        if (!result.unrecorded.isEmpty())
            call->write(QLatin1Char('\n') + RunHistory::unrecordedWarning(result.unrecorded));
    }
    if (!result.failed.isEmpty())
        call->write(QStringLiteral("\n✗ 已完成，") + QString::number(result.failedCount) + QLatin1Char('/') +
                    QString::number(result.batchCount) + QStringLiteral(" 个批次失败: ") +
                    result.failed.join(QStringLiteral(", ")));
    if (!result.unknown.isEmpty())
        call->write(QStringLiteral("\n⚠ 已完成，") + QString::number(result.unknown.size()) +
                    QLatin1Char('/') + QString::number(result.batchCount) +
                    QStringLiteral(" 个批次结果未知，请检查打印机队列: ") +
                    result.unknown.join(QStringLiteral(", ")));
    if (!result.notSent.isEmpty())
        call->write(QStringLiteral("\n■ 已停止，") + QString::number(result.notSent.size()) +
                    QStringLiteral(" 个批次未打印: ") + result.notSent.join(QStringLiteral(", ")));
    if (result.allDone())
        call->write(QStringLiteral("\n✓ 全部完成!"));
    co_return result;
}

} // namespace

// Takes ownership of `raw` (async/Tasks.h, rule 2).
QCoro::Task<bool> prepareBatches(RunCall* raw, PreparedBatches* into, std::function<void()>* rawOnBatch,
                                 std::function<bool()>* rawStopRequested) {
    const std::unique_ptr<RunCall> call(raw);
    const std::unique_ptr<std::function<void()>> onBatch(rawOnBatch);
    const std::unique_ptr<std::function<bool()>> stopRequested(rawStopRequested);
    // The engine says each step as it takes it: the first chance to stop after the stop was asked for.
    const LogCallback engineLog = [&call, &stopRequested](const QString& line) {
        if (*stopRequested && (*stopRequested)())
            throw PreparingStopped{};
        call->write(line);
    };
    // With a summary sheet, the first batch is complete only once every invoice of the run is known: the
    // batches are shown when the last is made, so that what is shown is what prints.
    const bool summaryFirst = call->options.summarySheet;
    const PdfProcessingService::BatchCallback keep =
        [into, summaryFirst, &onBatch, &stopRequested](const QByteArray& batch, qsizetype sheetCount,
                                                       const QList<PdfProcessingService::PlacedFile>& files) {
            into->batches.append({batch, sheetCount, files});
            if (!summaryFirst && *onBatch)
                (*onBatch)();
            if (*stopRequested && (*stopRequested)())
                throw PreparingStopped{};
        };
    into->files = call->files;
    try {
        co_await buildBatches(call.get(), &engineLog, &keep);
    } catch (const PreparingStopped&) {
        co_return false;
    }
    if (summaryFirst && !into->batches.isEmpty()) {
        QList<QList<PdfProcessingService::PlacedFile>> placed;
        for (const PreparedBatches::Batch& batch : into->batches)
            placed.append(batch.placed);
        PreparedBatches::Batch& first = into->batches.first();
        RunSummarySheet::putInFront(first.pdf, first.sheetCount, placed, call->invoiceFields, batchName(1),
                                    call->log);
        for (qsizetype i = 0; i < into->batches.size() && *onBatch; ++i)
            (*onBatch)();
    }
    into->options = call->options;
    co_return true;
}

QCoro::Task<bool> PrintRun::prepare(const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
                                    const PdfProcessingService& engine, const BatchOutput& output,
                                    PreparedBatches* into, const std::function<void()>& onBatch,
                                    const std::function<bool()>& stopRequested, const SheetOptions& options,
                                    const PdfProcessingService::ChangedFileCheck& onChanged,
                                    const InvoiceFieldsLookup& invoiceFields) {
    const LogCallback log = [into](const QString& line) { into->log.append(line); };
    return prepareBatches(
        new RunCall{files, batchPageLimit, &engine, output, log, {}, nullptr, options, nullptr, onChanged,
                    nullptr, invoiceFields},
        into, new std::function<void()>(onBatch), new std::function<bool()>(stopRequested));
}

QCoro::Task<PrintRun::Result> PrintRun::run(const PreparedBatches& prepared, const BatchOutput& output,
                                            const LogCallback& log, RunProgress* progress,
                                            RunHistory* history) const {
    return runPrint(new RunCall{prepared.files,
                                0,
                                nullptr,
                                output,
                                log,
                                _pause,
                                progress,
                                prepared.options,
                                history,
                                {},
                                &prepared,
                                {}});
}

QCoro::Task<PrintRun::Result> PrintRun::run(const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
                                            const PdfProcessingService& engine, const BatchOutput& output,
                                            const LogCallback& log, RunProgress* progress,
                                            const SheetOptions& options, RunHistory* history,
                                            const PdfProcessingService::ChangedFileCheck& onChanged) const {
    return runPrint(new RunCall{files, batchPageLimit, &engine, output, log, _pause, progress, options,
                                history, onChanged, nullptr, _invoiceFields});
}

} // namespace tessavo
