#pragma once

#include "engine/PdfProcessingService.h"
#include "home/FileChecks.h"
#include "home/RunPlan.h"
#include "intake/QueuedFile.h"
#include "printing/BatchOutput.h"
#include "printing/ChangedFileRecheck.h"
#include "printing/PrintRun.h"
#include "printing/RunProgress.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace tessavo {

// How the last print run ended, in one sentence for the status line.
struct RunOutcome {
    enum class Kind { None, Succeeded, Failed, Stopped };
    Kind kind = Kind::None;
    QString sentence;
};

class FileChooser;
class HistoryStore;
class PdfWorkerPool;
class PrintService;
class UrlLauncher;

// Everything the home screen shows and every operation on it. Each operation changes the state in one
// synchronous step and then says changed(); the widgets only read the state and forward input, so the
// whole workbench can be driven without a window.
class HomePageState : public QObject {
    Q_OBJECT
public:
    // What the state works with, all of it set by the application's composition root (main). A test
    // sets what its steps use: the chooser for _pickFiles and _pickFolder, maxFileCount for the intake,
    // and the rest of the members for a print run.
    struct Facilities {
        std::shared_ptr<FileChooser> chooser{};
        std::function<qint64()> maxFileCount{};
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); }; // for log stamps
        std::shared_ptr<PrintService> printService{};
        std::shared_ptr<UrlLauncher> launcher{};
        BatchOutput::TemporaryFolderLookup temporaryFolder{};
        BatchOutput::PreviewFlagReader previewEnabled{};
        std::function<qint64()> batchPageLimit{};
        // How the sheets are made, read at the start of each run. Empty: the default sheets.
        std::function<SheetOptions()> sheetOptions{};
        BatchOutput::Clock clock{}; // empty: the system clock, for preview file names
        // The processes that open the queued PDFs for the engine and the preview. Empty: a pool of the
        // state's own, whose workers start at the first PDF (tests that never open one leave it so).
        std::shared_ptr<PdfWorkerPool> pdfWorkers{};
        // Spares the printer between batches. Only tests shorten it.
        std::chrono::milliseconds batchPause = PrintRun::defaultPause;
        // The print history: runs are recorded in it and rows printed before are marked from it. Empty:
        // no history.
        std::shared_ptr<HistoryStore> history{};
        // The chosen printer's name, read for each batch and each check; empty: the system's default.
        std::function<QString()> printer{};
        // The intake reads each new file's content and invoice number and skips a file that repeats one
        // in the list (FileIntake::Rules::identifyWith). Off: files are told apart by path only.
        bool skipDuplicates = false;
    };

    explicit HomePageState(Facilities facilities, QObject* parent = nullptr);
    ~HomePageState() override;

    const QList<QueuedFilePtr>& files() const { return _files; }
    const QStringList& logs() const { return _logs; }
    const QueuedFilePtr& selectedFile() const { return _selectedFile; }
    // What the run will make of a file of the list with the options as they are now, as measured in
    // the workers when it arrived.
    FileCheck checkOf(const QueuedFilePtr& file) const;
    SheetOptions sheetOptions() const;
    // checkOf for every file, in list order, with one reading of the options.
    QList<FileCheck> checks() const;
    // The run the list would make now; `checks` as checks() gives them.
    RunPlan plan() const { return plan(checks()); }
    RunPlan plan(const QList<FileCheck>& checks) const;
    // The files of the list that cannot be opened or measured, in list order.
    QList<QueuedFilePtr> unreadableFiles() const;
    bool isPrinting() const { return _isPrinting; }
    // Where the run stands; idle between runs.
    const RunProgress& progress() const { return _progress; }
    const RunOutcome& lastRun() const { return _lastRun; }
    // The batches of the last run that the print history did not take (RunHistory::unrecordedWarning);
    // empty when it took them all.
    const QString& unrecordedWarning() const { return _unrecorded; }
    // Whether batches go to preview files instead of the printer, as the next batch will read it.
    bool previewEnabled() const {
        return _previewThisRun || (_facilities.previewEnabled && _facilities.previewEnabled());
    }
    // What keeps the chosen printer (or the default) from taking this run's batches, in the print
    // system's words; empty when it is usable or when the batches go to previews.
    QCoro::Task<QString> printerProblem() const;
    // The chosen printer's name; empty: the system's default.
    QString printer() const { return _facilities.printer ? _facilities.printer() : QString(); }
    HistoryStore* history() const { return _facilities.history.get(); }

    // When the file's content, or its invoice number, was last printed, as the history read at the last
    // refresh; invalid when never (or when there is no history).
    QDateTime printedAt(const QueuedFile& file) const;
    // The files of the list printed before, in list order.
    QList<QueuedFilePtr> printedBeforeFiles() const;
    // "已打印 " + the time in local time as "MM-dd HH:mm".
    static QString printedLabel(const QDateTime& printedAt);
    // What went wrong with the print history, in its error's words, since the last time it worked;
    // empty while it works.
    const QString& historyProblem() const { return _historyProblem; }
    // Whether the history's problem is a damaged file, which only a new file mends (SQLite's check of
    // the whole file); false without a problem.
    QCoro::Task<bool> historyIsDamaged();
    // Moves the damaged history aside (kept under a new name, which the log gives) and starts a new one.
    QCoro::Task<> startNewHistory();
    bool isDragging() const { return _isDragging; }
    bool showLog() const { return _showLog; }
    qint64 _maxFileLimit() const;
    // The processes that open the queued PDFs, for the engine and the preview.
    PdfWorkerPool& pdfWorkers() const { return *_facilities.pdfWorkers; }
    // Grows by one each time the log is cleared, so that a view can tell a cleared log that has grown
    // again from one that only grew.
    quint64 logGeneration() const { return _logGeneration; }

    void _addLog(const QString& message);
    void clearLogs();

    // Tapping a row. `file` must be an entry of the list; tapping the selected row changes nothing.
    void selectFile(const QueuedFilePtr& file);
    void _removeFile(QueuedFilePtr file); // by value: callers may pass an entry of the list itself
    void _clearFiles();
    // Removes the unreadable files (the pre-start question's answer), with one log line naming them.
    void removeUnreadableFiles();
    void toggleLog();
    // The sheet options were changed: the rows and plan follow, and vector sheets have each file's page 1
    // read as vectors.
    void sheetOptionsChanged();
    void setDragging(bool dragging);

    // The add-file and add-folder buttons: a cancelled chooser writes nothing; an error, the intake's
    // own included, is logged behind "选择文件出错: " / "选择文件夹出错: ".
    QCoro::Task<> _pickFiles();
    QCoro::Task<> _pickFolder();
    // A drop: starts the intake and returns. Nothing guards this path: an error ends the intake without
    // a summary or a log line, and it stops here instead of reaching the event loop.
    void dropPaths(const QStringList& paths);

    // Takes the paths through the intake (FileIntake): new PDF files are appended up to the maximum and
    // the summary is logged. Errors of the file system reach the caller. `paths` is read while the intake
    // runs: it must outlive the task.
    QCoro::Task<> _processIncomingFiles(const QStringList& paths);

    // The start button. An empty list only logs "错误: 没有文件". Otherwise the run holds _isPrinting from
    // its start line to its end, on every path; an engine failure is logged and then passed on.
    enum class RunMode { AsSet, PreviewThisRun };
    // A run that fails (a batch not printed, or no batches built) opens the log pane. PreviewThisRun makes
    // this one run a preview whatever the saved preference says.
    QCoro::Task<> _startPrinting(RunMode mode = RunMode::AsSet);
    // Ends the run after the batch being sent; the pause is cut short and no further batch is sent.
    void stopPrinting();
    // Asked during a run about a file that changed after it joined the list and whose new content was
    // printed before (ChangedFileRecheck). Unset: such a file is left out.
    void setChangedFileQuestion(ChangedFileRecheck::ReprintQuestion ask) {
        _askReprintChanged = std::move(ask);
    }

    // Reads from the history when the list's files were last printed. Done after each intake and run;
    // the start button does it again, since another window may have printed meanwhile.
    QCoro::Task<> refreshPrintedBefore();
    // Takes the files printed before off the list, each with "已跳过已打印的文件: " + name + " (" +
    // printedLabel + ")". Returns how many.
    qsizetype _skipPrintedBefore();

signals:
    void changed();
    // A run has ended badly and opened the log to show why: its last lines are what the user needs.
    void runFailed();
    // A drop's intake has ended, with or without an error.
    void dropHandled();

private:
    QCoro::Task<> _dropIntake(QStringList* paths);
    static RunOutcome outcomeOf(const PrintRun::Result& result, const std::exception_ptr& failure);
    // Logs RunHistory::problemLine once until the history works again, and keeps the text.
    void _reportHistoryProblem(const QString& errorText);
    // Opens the history now, so that a problem shows before the first run.
    QCoro::Task<> checkHistory();

    Facilities _facilities;
    QList<QueuedFilePtr> _files;
    QStringList _logs;
    PdfProcessingService _pdfService;
    FileChecks _checks;
    std::unique_ptr<BatchOutput> _output;
    RunProgress _progress;
    RunOutcome _lastRun;
    QString _unrecorded;
    bool _previewThisRun = false;
    bool _isPrinting = false;
    bool _isDragging = false;
    bool _showLog = false;
    QueuedFilePtr _selectedFile;
    quint64 _logGeneration = 0;
    // Last printed, by content and by invoice number, for the files of the list.
    QHash<QString, QDateTime> _printedBySha256;
    QHash<QString, QDateTime> _printedByNumber;
    QString _historyProblem;
    ChangedFileRecheck::ReprintQuestion _askReprintChanged;
};

} // namespace tessavo
