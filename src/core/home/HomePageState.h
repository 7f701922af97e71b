#pragma once

#include "home/CurrentPlan.h"
#include "home/FileChecks.h"
#include "home/FileListModel.h"
#include "home/HomeFacilities.h"
#include "home/LogModel.h"
#include "home/PreparedRun.h"
#include "home/PrintSession.h"
#include "home/PrintedBefore.h"
#include "home/RunOutcome.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <optional>

namespace tessavo {

class StartQuestions;

// The home screen's state: it owns the parts (the file list, the log, the plan, the print history's
// marks, the print session) and does what spans them: the intake, the removals that log, the start.
// Views bind to the parts' own signals; nothing here redraws anything.
class HomePageState : public QObject {
    Q_OBJECT
public:
    using Facilities = HomeFacilities;

    explicit HomePageState(Facilities facilities, QObject* parent = nullptr);
    ~HomePageState() override;

    FileListModel& fileList() { return _list; }
    LogModel& log() { return _log; }
    const CurrentPlan& currentPlan() const { return _plan; }
    PrintSession& session() { return _session; }
    PrintedBefore& printedBefore() { return _history; }
    PreparedRun& preparedRun() { return _prepared; }

    const QList<QueuedFilePtr>& files() const { return _list.files(); }
    const QStringList& logs() const { return _log.lines(); }
    const QueuedFilePtr& selectedFile() const { return _list.selected(); }
    FileCheck checkOf(const QueuedFilePtr& file) const { return _list.checkOf(file); }
    SheetOptions sheetOptions() const { return _list.sheetOptions(); }
    QList<FileCheck> checks() const { return _list.checks(); }
    // The run the list would make now, with the options as they read now.
    RunPlan plan() const { return _plan.of(checks()); }
    RunPlan plan(const QList<FileCheck>& checks) const { return _plan.of(checks); }
    // The files of the list that cannot be opened or measured, in list order.
    QList<QueuedFilePtr> unreadableFiles() const;
    bool isPrinting() const { return _session.isPrinting(); }
    // From the start button's click (or the sheet preview's) until the run begins, the sheets are being
    // made, or a question is cancelled: while the start's questions are asked.
    bool isStarting() const { return _starting; }
    // What the questions asked now are for: a run, or the sheets the preview shows before anything
    // prints. Meaningless while !isStarting().
    enum class StartFor : quint8 { Run, SheetPreview };
    StartFor startingFor() const { return _startingFor; }
    const RunOutcome& lastRun() const { return _session.lastRun(); }
    const QString& unrecordedWarning() const { return _session.unrecordedWarning(); }
    bool previewEnabled() const { return _session.previewEnabled(); }
    QString printer() const { return _session.printer(); }
    HistoryStore* history() const { return _history.store(); }
    QDateTime printedAt(const QueuedFile& file) const { return _history.printedAt(file); }
    // The files of the list printed before, in list order.
    QList<QueuedFilePtr> printedBeforeFiles() const;
    // "已打印 " + the time in local time as "MM-dd HH:mm".
    static QString printedLabel(const QDateTime& printedAt);
    const QString& historyProblem() const { return _history.problem(); }
    bool isDragging() const { return _isDragging; }
    bool showLog() const { return _showLog; }
    qint64 _maxFileLimit() const;
    // The processes that open the queued PDFs, for the engine and the preview.
    PdfWorkerPool& pdfWorkers() const { return *_facilities.pdfWorkers; }
    // A notice the log alone would hide (files left out by the intake, a start with nothing to print);
    // the next run or intake replaces it, empty when there is none.
    const QString& notice() const { return _notice; }

    void _addLog(const QString& message) { _log.add(message); }
    void clearLogs() { _log.clear(); }

    // Tapping a row. `file` must be an entry of the list; tapping the selected row changes nothing.
    void selectFile(const QueuedFilePtr& file) { _list.select(file); }
    void _removeFile(QueuedFilePtr file); // by value: callers may pass an entry of the list itself
    void _clearFiles();
    // Removes the unreadable files (the pre-start question's answer), with one log line naming them.
    void removeUnreadableFiles() { removeUnreadable(unreadableFiles()); }
    void toggleLog();
    // The sheet options were changed: the rows and plan follow, and vector sheets have each file's page 1
    // read as vectors.
    void sheetOptionsChanged();
    void setDragging(bool dragging);

    // The add-file and add-folder buttons: a cancelled chooser writes nothing; an error, the intake's
    // own included, is logged behind "选择文件出错: " / "选择文件夹出错: ".
    QCoro::Task<> _pickFiles();
    QCoro::Task<> _pickFolder();
    // A drop: starts the intake and returns; an error is logged behind "添加文件出错: ". Says dropHandled()
    // at the end.
    void dropPaths(const QStringList& paths);

    // Takes the paths through the intake (FileIntake): new PDF files are appended up to the maximum and
    // the summary is logged. Errors of the file system reach the caller. `paths` is read while the intake
    // runs: it must outlive the task.
    QCoro::Task<> _processIncomingFiles(const QStringList& paths);

    // The start button: waits for the checks still running, asks `questions` in turn (StartPolicy), then
    // takes off the list what the answers say and runs. Nothing leaves the list before the last answer.
    // An empty list only logs "错误: 没有文件" (and says so in the status line). `questions` must outlive
    // the task.
    QCoro::Task<> start(StartQuestions& questions);
    // The run itself, without questions. An empty list only logs "错误: 没有文件". `only` set to Preview
    // makes this one run a preview. A run that fails (a batch not printed, or no batches built) opens the
    // log pane; an engine failure is logged and then passed on.
    QCoro::Task<> _startPrinting(std::optional<RunMode> only = std::nullopt);
    // The sheet preview's button: asks the start's questions as the start does, then has the batches
    // that the run would print made in preparedRun() (of the list less the files the answers take off
    // it) and completes with true. The list is left as it is until printPreviewed(). Completes with false,
    // having done what a start does then, when there is nothing to make.
    QCoro::Task<bool> previewSheets(StartQuestions& questions);
    // Prints the batches the preview holds, once ready, after taking off the list what the questions'
    // answers said: the very batches shown.
    QCoro::Task<> printPreviewed();
    // Ends the run after the batch being sent; the pause is cut short and no further batch is sent.
    void stopPrinting() { _session.stop(); }
    void setChangedFileQuestion(ChangedFileRecheck::ReprintQuestion ask) {
        _session.setChangedFileQuestion(std::move(ask));
    }

    // Reads from the history when the list's files were last printed. Done after each intake and run;
    // the start does it again, since another window may have printed meanwhile.
    QCoro::Task<> refreshPrintedBefore() { return _history.refresh(_list.files()); }
    QCoro::Task<bool> historyIsDamaged() { return _history.isDamaged(); }
    QCoro::Task<> startNewHistory() { return _history.startNew(); }
    // Takes the files printed before off the list, each with "已跳过已打印的文件: " + name + " (" +
    // printedLabel + ")". Returns how many.
    qsizetype _skipPrintedBefore() { return skipPrinted(printedBeforeFiles()); }

signals:
    // A run has ended badly and opened the log to show why: its last lines are what the user needs.
    void runFailed();
    // A drop's intake has ended, with or without an error.
    void dropHandled();
    void draggingChanged(bool dragging);
    void showLogChanged(bool shown);
    void noticeChanged(const QString& notice);
    void startingChanged(bool starting);

private:
    QCoro::Task<> _dropIntake(QStringList* paths);
    void removeUnreadable(const QList<QueuedFilePtr>& files);
    // The guard and the questions of start() and previewSheets(), asked for `purpose`: nothing is asked
    // (and an empty list logs what a run would) while the list is empty or another start or a run is
    // under way. The answers once all are given; empty when nothing was asked, a question was
    // cancelled, or this state has gone meanwhile (the caller must then not touch it).
    QCoro::Task<std::optional<StartDecision>> _askStartQuestions(StartQuestions& questions, StartFor purpose);
    // Takes off the list what the start's answers say; false (with the notice) when nothing is left.
    bool _applyDecision(const StartDecision& decision);
    qsizetype skipPrinted(const QList<QueuedFilePtr>& files);
    void setNotice(const QString& notice);
    void setStarting(bool starting);
    void saveList();
    QCoro::Task<> restoreList();

    Facilities _facilities;
    LogModel _log;
    FileChecks _checks;
    PrintedBefore _history;
    FileListModel _list;
    CurrentPlan _plan;
    PrintSession _session;
    PreparedRun _prepared;
    QString _notice;
    bool _isDragging = false;
    bool _showLog = false;
    bool _starting = false;
    StartFor _startingFor = StartFor::Run;
};

} // namespace tessavo
