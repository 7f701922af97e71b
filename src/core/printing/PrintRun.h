#pragma once

#include "app/AppDefaults.h"
#include "geometry/SheetOptions.h"
#include "history/HistoryRecords.h"
#include "imposition/PdfProcessingService.h"
#include "intake/QueuedFile.h"
#include "log/LogLine.h"
#include "printing/PreparedBatches.h"
#include "summary/RunSummarySheet.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace tessavo {

class BatchOutput;
class RunHistory;
class RunProgress;

// A print run from the start line to the end line: builds the batches with the engine, then hands them
// to the output step one after another with a pause between two batches. The caller handles what comes
// before and after (an empty list, the printing flag). Used by the home screen and tessavo-impose --print.
class PrintRun {
public:
    struct Result {
        qsizetype batchCount = 0;
        qsizetype failedCount = 0; // batches sent but not printed or previewed, for whatever reason
        QStringList failed;        // their names
        QList<std::pair<QueuedFilePtr, QString>> failedFiles; // the files they held, each with its batch
        QStringList unknown;       // batches sent whose end the print system cannot tell, by name
        QStringList notSent;       // the batches a stop left out, by name
        QList<UnrecordedBatch> unrecorded; // batches sent whose outcome the history did not take

        // Every batch was printed or previewed.
        bool allDone() const { return failed.isEmpty() && unknown.isEmpty() && notSent.isEmpty(); }
    };

    static constexpr std::chrono::milliseconds defaultPause = AppDefaults::batchPause;

    // The pause between batches spares the printer; the product always uses the default. Tests shorten it.
    explicit PrintRun(std::chrono::milliseconds pause = defaultPause)
        : _pause(pause) {}

    // The fields of a file of the run as the list holds them (corrections by hand included), for the
    // summary sheet that SheetOptions::summarySheet puts in front of the first batch. Unset: what the
    // file's identity tells (its number).
    using InvoiceFieldsLookup = RunSummarySheet::FieldsLookup;
    void setInvoiceFields(InvoiceFieldsLookup lookup) { _invoiceFields = std::move(lookup); }

    // Logs "开始处理 " + N + " 个文件...", builds the batches (the engine logs its own lines), logs
    // "\n生成了 " + B + " 个批次", then for each batch i: "\n打印批次 " + i + "/" + B + "...", the output
    // step with the name "批次_" + i, and after every batch but the last "等待 5 秒以保护打印机..." and a
    // pause on a timer (the event loop runs meanwhile), also after a batch that failed to print. An error
    // outside the output step logs "批次 " + i + " 打印失败: " + its text and goes on with the next batch,
    // without the pause. Ends with "\n✓ 全部完成!" when every batch was printed or previewed, and with
    // "\n✗ 已完成，" + M + "/" + B + " 个批次失败: " + their names joined by ", " when some failed, and
    // "\n⚠ 已完成，" + U + "/" + B + " 个批次结果未知，请检查打印机队列: " + their names when the print
    // system cannot tell how some ended: a run whose batches failed or may not have printed never reads as
    // complete.
    // When the engine fails, logs "✗ 处理失败: " + the error's text and rethrows it; nothing is output.
    // A stop asked for on `progress` ends the run after the batch being sent, with "\n■ 已停止，" + K +
    // " 个批次未打印: " + their names (the end line, unless some batch sent had failed).
    // With a history, the run is recorded once its batches are built (print or preview, as the output
    // step's flag reads then, and the printer in use), and each batch sent as soon as its outcome is
    // known, before the pause: printed, failed (an error outside the output step included), unknown or
    // preview. Batches a stop left out are not recorded. The history's writes that failed are tried again
    // before the end lines; the batches it still did not take are named just before them
    // (RunHistory::unrecordedWarning) and in the result.
    // `files` is read live by the engine while the batches are built; it, `engine`, `output`,
    // `progress` and `history` must outlive the task. `log`, `options` (how the engine makes the
    // sheets) and `onChanged` (the engine's question about a file changed since the intake) are copied.
    QCoro::Task<Result> run(const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
                            const PdfProcessingService& engine, const BatchOutput& output,
                            const LogCallback& log, RunProgress* progress = nullptr,
                            const SheetOptions& options = {}, RunHistory* history = nullptr,
                            const PdfProcessingService::ChangedFileCheck& onChanged = {}) const;

    // Makes the batches run() would make of `files`, in the same steps (the printer's margins read first
    // when the options ask for them, then the engine), but logs, records and sends nothing: the lines go
    // to into->log, and each batch to into->batches as soon as it is saved, after which onBatch() is
    // called. Once stopRequested() says true, the engine's next line or batch ends the making: the task
    // completes with false, into holding what was made until then. An engine failure is passed on.
    // With the summary sheet, it goes in front of the first batch once all are made, and onBatch() is
    // called for every batch then. `files`, `engine`, `output` and `into` must outlive the task; the rest
    // is copied.
    static QCoro::Task<bool> prepare(const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
                                     const PdfProcessingService& engine, const BatchOutput& output,
                                     PreparedBatches* into, const std::function<void()>& onBatch,
                                     const std::function<bool()>& stopRequested,
                                     const SheetOptions& options = {},
                                     const PdfProcessingService::ChangedFileCheck& onChanged = {},
                                     const InvoiceFieldsLookup& invoiceFields = {});
    // The run of batches that prepare() made, as run() of their files would have gone: the start line,
    // the making's lines, then the same sending, records and end lines, with these very bytes.
    // `prepared`, `output`, `progress` and `history` must outlive the task.
    QCoro::Task<Result> run(const PreparedBatches& prepared, const BatchOutput& output,
                            const LogCallback& log, RunProgress* progress = nullptr,
                            RunHistory* history = nullptr) const;

private:
    std::chrono::milliseconds _pause;
    InvoiceFieldsLookup _invoiceFields;
};

} // namespace tessavo
