/*
 * Drives print runs, and the making of batches ahead of them, over one engine and one output. Both
 * run() overloads end in _run(), which marks the session as printing, lets PrintRun build and send
 * the batches or send prepared ones, refreshes the history marks, turns the result into a
 * RunOutcome and emits finished(). prepare() uses the same engine and output but leaves the run's
 * progress, log and outcome alone.
 */
#include "home/PrintSession.h"

#include "errors/ErrorWords.h"
#include "history/RunHistory.h"
#include "home/LogModel.h"
#include "home/PrintedBefore.h"
#include "printing/PrintService.h"
#include "protocol/AppError.h"

#include <QCoro/QCoroFuture>

namespace tessavo {

// The output is built from the member _facilities, since the parameter has been moved from by
// then; this relies on _facilities being declared before _output. The mode and the printer are
// passed as functions, so the output can ask for their current values.
PrintSession::PrintSession(HomeFacilities facilities, PdfWorkerPool& pool, LogModel& log,
                           PrintedBefore& history, QObject* parent)
    : QObject(parent)
    , _facilities(std::move(facilities))
    , _log(log)
    , _history(history)
    , _engine(pool)
    , _output(std::make_unique<BatchOutput>(
          _facilities.printService, _facilities.launcher, _facilities.temporaryFolder,
          [this] { return previewEnabled(); }, _facilities.clock, [this] { return printer(); })) {
    connect(&_progress, &RunProgress::changed, this, &PrintSession::progress);
}

PrintSession::~PrintSession() = default;

bool PrintSession::previewEnabled() const {
    return _previewThisRun || (_facilities.previewEnabled && _facilities.previewEnabled());
}

QString PrintSession::printer() const {
    return _facilities.printer ? _facilities.printer() : QString();
}

// Previews need no printer, and without a print service there is nothing to ask: both give the
// empty text that means no problem.
QCoro::Task<QString> PrintSession::printerProblem() const {
    if (previewEnabled() || !_facilities.printService)
        co_return QString();
    co_return co_await _facilities.printService->printerProblem(printer());
}

void PrintSession::stop() {
    _progress.requestStop();
}

QCoro::Task<bool> PrintSession::prepare(const QList<QueuedFilePtr>& files, const SheetOptions& options,
                                        PreparedBatches* into, const std::function<void()>& onBatch,
                                        const std::function<bool()>& stopRequested) {
    // Lines go into the batches' own log, not the activity log, so they stay with the batches
    // until these are printed or dropped.
    const LogCallback log = [into](const QString& line) { into->log.append(line); };
    const ChangedFileRecheck recheck(files, _history.store(), log, _askReprintChanged);
    // Awaiting here, instead of returning the task, keeps log and recheck alive in this frame
    // while the batches are made.
    co_return co_await PrintRun::prepare(files, _facilities.batchPageLimit ? _facilities.batchPageLimit() : 0,
                                         _engine, *_output, into, onBatch, stopRequested, options,
                                         recheck.check(), _invoiceFields);
}

QCoro::Task<> PrintSession::run(PreparedBatches* raw, std::optional<RunMode> only) {
    // The frame owns the batches until the run ends or throws. _run() takes its files and options
    // from them by reference, so this overload has to await it and can't just return its task.
    const std::unique_ptr<PreparedBatches> prepared(raw);
    co_await _run(prepared->files, prepared->options, only, prepared.get());
}

QCoro::Task<> PrintSession::run(const QList<QueuedFilePtr>& files, const SheetOptions& options,
                                std::optional<RunMode> only) {
    return _run(files, options, only, nullptr);
}

QCoro::Task<> PrintSession::_run(const QList<QueuedFilePtr>& files, const SheetOptions& options,
                                 std::optional<RunMode> only, const PreparedBatches* prepared) {
    // Set before started(), so listeners already see the mode of this run. An unset `only`
    // compares unequal to Preview and leaves the preference in force.
    _previewThisRun = only == RunMode::Preview;
    _isPrinting = true;
    _progress.start();
    emit started();
    if (_previewThisRun)
        emit modeChanged();
    std::exception_ptr failure;
    PrintRun::Result result;
    std::optional<RunHistory> history;
    if (_history.store())
        history.emplace(*_history.store(), [this](const QString& text) { _history.report(text); });
    // Without a history store this is null, and the run goes ahead unrecorded.
    RunHistory* const recording = history ? &*history : nullptr;
    try {
        PrintRun run(_facilities.batchPause);
        run.setInvoiceFields(_invoiceFields);
        const LogCallback log = [this](const QString& message) { _log.add(message); };
        const ChangedFileRecheck recheck(files, _history.store(), log, _askReprintChanged);
        // Prepared batches take no page limit, options or recheck: prepare() applied those when it
        // made them.
        if (prepared)
            result = co_await run.run(*prepared, *_output, log, &_progress, recording);
        else
            result =
                co_await run.run(files, _facilities.batchPageLimit ? _facilities.batchPageLimit() : 0,
                                 _engine, *_output, log, &_progress, options, recording, recheck.check());
    } catch (...) {
        // Held back, so that the steps below restore the session's state after a failure too.
        failure = std::current_exception();
    }
    // Runs after a failure as well, as earlier batches may have been recorded. A refresh that
    // succeeds clears the reported problem, so it is skipped when recording broke; otherwise the
    // user would lose that message.
    if (history && !history->isBroken())
        co_await _history.refresh(files);
    _isPrinting = false;
    // The one-run preview ends with its run, before anyone reads the mode for what comes next.
    const bool modeWasForced = std::exchange(_previewThisRun, false);
    _progress.finish();
    // Outcome and warning are stored before finished(), so its slots can read lastRun() and
    // unrecordedWarning() for this run.
    _lastRun = outcomeOf(result, failure);
    _unrecorded = RunHistory::unrecordedWarning(result.unrecorded);
    if (modeWasForced)
        emit modeChanged();
    emit finished(_lastRun);
    // Listeners have been told by now; the awaiting caller gets the exception last.
    if (failure)
        std::rethrow_exception(failure);
}

RunOutcome PrintSession::outcomeOf(const PrintRun::Result& result, const std::exception_ptr& failure) {
    if (failure) {
        const QString text = errorWords(failure);
        return {RunOutcome::Kind::Failed,
                QStringLiteral("未能生成批次: ") + text.section(QLatin1Char('\n'), 0, 0)};
    }
    // Problems outrank a stop: with 5 batches, 1 failed and 2 not sent, the outcome is Failed with
    // "1/5", and the unsent ones go unmentioned. Failed and unknown batches can appear together in
    // one text.
    QStringList problems;
    if (!result.failed.isEmpty())
        problems.append(QStringLiteral("%1/%2 个批次失败: %3")
                            .arg(result.failedCount)
                            .arg(result.batchCount)
                            .arg(result.failed.join(QStringLiteral(", "))));
    // Neither printed nor failed: the user must look at the printer's queue, as after a failure.
    if (!result.unknown.isEmpty())
        problems.append(QStringLiteral("%1/%2 个批次结果未知，请检查打印机队列: %3")
                            .arg(result.unknown.size())
                            .arg(result.batchCount)
                            .arg(result.unknown.join(QStringLiteral(", "))));
    if (!problems.isEmpty())
        return {RunOutcome::Kind::Failed, problems.join(QStringLiteral("；")), result.failedFiles};
    if (!result.notSent.isEmpty())
        return {RunOutcome::Kind::Stopped, QStringLiteral("已停止，%1 个批次未打印: %2")
                                               .arg(result.notSent.size())
                                               .arg(result.notSent.join(QStringLiteral(", ")))};
    if (result.batchCount == 0)
        return {RunOutcome::Kind::Succeeded, QStringLiteral("已完成，没有可打印的发票")};
    return {RunOutcome::Kind::Succeeded, QStringLiteral("已完成，%1 个批次全部成功").arg(result.batchCount)};
}

} // namespace tessavo
