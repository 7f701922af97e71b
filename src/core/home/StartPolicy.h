#pragma once

#include "history/HistoryRecords.h"
#include "intake/QueuedFile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <optional>

namespace tessavo {

class CurrentPlan;
class FileListModel;
class PrintSession;
class PrintedBefore;
class StartQuestions;

// What the user agreed to before a run: the files to take off the list first, and whether this run
// is a preview whatever the preference says.
struct StartDecision {
    QList<QueuedFilePtr> unreadable;    // "移除并开始"
    QList<QueuedFilePtr> printedBefore; // "跳过已打印的"
    std::optional<RunMode> only;        // Preview after "改为预览"
};

// The questions before a run, in turn: it waits for the checks still running, then asks about
// unreadable files, a damaged history, files printed before, a great many sheets and a printer that
// cannot take jobs. Nothing leaves the list here: the caller applies the decision once every question
// is answered, so a cancel at the last one loses nothing.
class StartPolicy {
public:
    // The parts live as long as `owner`; the questions as long as the policy's task. Once `owner` is
    // gone (the window closed during a question), the task ends without a decision and touches nothing.
    StartPolicy(QObject& owner, FileListModel& list, CurrentPlan& plan, PrintedBefore& history,
                PrintSession& session, StartQuestions& questions);

    // Empty when a question was cancelled. A list that is empty to begin with is the caller's case. The
    // session's progress tells how far the checks are while the start waits for them.
    QCoro::Task<std::optional<StartDecision>> decide();

private:
    bool alive() const { return !_owner.isNull(); }
    // False when the owner has gone meanwhile.
    QCoro::Task<bool> waitForChecks();

    QPointer<QObject> _owner;
    FileListModel& _list;
    CurrentPlan& _plan;
    PrintedBefore& _history;
    PrintSession& _session;
    StartQuestions& _questions;
};

} // namespace tessavo
