#pragma once

#include "history/HistoryRecords.h"
#include "home/HomeFacilities.h"
#include "home/RunOutcome.h"
#include "imposition/PdfProcessingService.h"
#include "printing/ChangedFileRecheck.h"
#include "printing/PreparedBatches.h"
#include "printing/RunProgress.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tessavo {

class LogModel;
class PrintedBefore;

// The print runs of the home screen, one at a time: where the run stands, how the last one ended, and
// whether this run's batches go to previews. A run logs its lines in the log and records its batches in
// the history.
class PrintSession : public QObject {
    Q_OBJECT
public:
    // `pool`, `log` and `history` must outlive the session.
    PrintSession(HomeFacilities facilities, PdfWorkerPool& pool, LogModel& log, PrintedBefore& history,
                 QObject* parent = nullptr);
    ~PrintSession() override;

    bool isPrinting() const { return _isPrinting; }
    const RunProgress& runProgress() const { return _progress; }
    const RunOutcome& lastRun() const { return _lastRun; }
    // The batches of the last run that the print history did not take (RunHistory::unrecordedWarning);
    // empty when it took them all.
    const QString& unrecordedWarning() const { return _unrecorded; }
    // Whether batches go to preview files instead of the printer, as the next batch will read it.
    bool previewEnabled() const;
    // The chosen printer's name; empty: the system's default.
    QString printer() const;
    // What keeps the chosen printer (or the default) from taking this run's batches, in the print
    // system's words; empty when it is usable or when the batches go to previews.
    QCoro::Task<QString> printerProblem() const;

    // Runs the batches of `files` (the live list, read while the batches are built: a change of its
    // length ends the run; it must outlive the task). `only` set to Preview makes this one run a preview
    // whatever the saved preference says; the run's end restores the preference before it says
    // finished(). Holds isPrinting from the start line to the end, on every path; an engine failure is
    // logged and then passed on. Not to be called while a run is under way.
    QCoro::Task<> run(const QList<QueuedFilePtr>& files, const SheetOptions& options,
                      std::optional<RunMode> only = std::nullopt);
    // Makes in `into` the batches that run() would print of `files` with `options` now (PrintRun::prepare):
    // a file changed since the intake is asked about as in a run; nothing is logged, recorded or sent.
    // onBatch() follows each batch added; stopRequested() ends the making at the engine's next step, and
    // the task then completes with false. An engine failure is passed on. `files` and `into` must outlive
    // the task; the functions are copied before it first waits.
    QCoro::Task<bool> prepare(const QList<QueuedFilePtr>& files, const SheetOptions& options,
                              PreparedBatches* into, const std::function<void()>& onBatch,
                              const std::function<bool()>& stopRequested);
    // Runs the batches prepare() made, as run() would have run their files: these very bytes are sent.
    // Takes ownership of `prepared`.
    QCoro::Task<> run(PreparedBatches* prepared, std::optional<RunMode> only = std::nullopt);
    // The start waits for the files' checks: the progress says how far they are. A stop meanwhile is
    // read by the start (runProgress().isStopRequested()).
    void waitingForChecks(qsizetype done, qsizetype count) { _progress.checking(done, count); }
    // The wait is over (the run starts, or the start was given up).
    void doneWaiting() { _progress.finish(); }
    // Ends the run after the batch being sent; the pause is cut short and no further batch is sent.
    void stop();
    // Asked during a run about a file that changed after it joined the list and whose new content was
    // printed before (ChangedFileRecheck). Unset: such a file is left out.
    void setChangedFileQuestion(ChangedFileRecheck::ReprintQuestion ask) {
        _askReprintChanged = std::move(ask);
    }
    // Where a run's summary sheet reads the fields of its files (PrintRun::setInvoiceFields).
    void setInvoiceFields(PrintRun::InvoiceFieldsLookup lookup) { _invoiceFields = std::move(lookup); }

signals:
    void started();
    // The run has moved on: a batch built, sent or paused after (runProgress() says where it stands).
    void progress();
    void finished(const RunOutcome& outcome);
    // Whether batches go to previews may have changed (a one-run preview began or ended).
    void modeChanged();

private:
    QCoro::Task<> _run(const QList<QueuedFilePtr>& files, const SheetOptions& options,
                       std::optional<RunMode> only, const PreparedBatches* prepared);
    static RunOutcome outcomeOf(const PrintRun::Result& result, const std::exception_ptr& failure);

    HomeFacilities _facilities;
    LogModel& _log;
    PrintedBefore& _history;
    PdfProcessingService _engine;
    std::unique_ptr<BatchOutput> _output;
    RunProgress _progress;
    RunOutcome _lastRun;
    QString _unrecorded;
    bool _previewThisRun = false;
    bool _isPrinting = false;
    ChangedFileRecheck::ReprintQuestion _askReprintChanged;
    PrintRun::InvoiceFieldsLookup _invoiceFields;
};

} // namespace tessavo
