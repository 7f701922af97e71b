/*
 * Turns the list and its checks into one decision through a chain of waits and questions, where a
 * cancel ends the start without a decision. The order matters: unreadable files are settled first,
 * so they are not asked about again as printed before, and the sheets are counted after both
 * answers because only the files that stay make any. If no file stays, a decision still comes
 * back, so that the caller can take the others off the list.
 */
#include "home/StartPolicy.h"

#include "async/NextEmission.h"
#include "engine/PageLimits.h"
#include "history/HistoryStore.h"
#include "home/CurrentPlan.h"
#include "home/FileListModel.h"
#include "home/PrintSession.h"
#include "home/PrintedBefore.h"
#include "home/StartQuestions.h"

#include <QScopeGuard>

namespace tessavo {

// Only the owner is held through a QPointer. The other parts are plain references that cannot tell
// when they are gone, so alive() has to answer for them.
StartPolicy::StartPolicy(QObject& owner, FileListModel& list, CurrentPlan& plan, PrintedBefore& history,
                         PrintSession& session, StartQuestions& questions)
    : _owner(&owner)
    , _list(list)
    , _plan(plan)
    , _history(history)
    , _session(session)
    , _questions(questions) {}

// Also gives false when a stop was requested while the checks ran. With nothing left to check it
// returns at once and leaves the session's progress alone.
QCoro::Task<bool> StartPolicy::waitForChecks() {
    if (_plan.plan().checking == 0)
        co_return true;
    // Each change of the plan (a check completed, a row gone) moves the progress on; the session's
    // progress signal wakes the wait for that and for a stop alike.
    const QMetaObject::Connection follow =
        QObject::connect(&_plan, &CurrentPlan::changed, &_session, [this](const RunPlan& plan) {
            _session.waitingForChecks(plan.files - plan.checking, plan.files);
        });
    // Cuts the connection on each way out of the coroutine; otherwise a later change of the plan
    // would still report waiting to the session, through a policy that may be gone.
    const auto unfollow = qScopeGuard([follow] { QObject::disconnect(follow); });
    // The owner is tested first, because the plan and the session may have gone with it.
    while (alive() && _plan.plan().checking > 0 && !_session.runProgress().isStopRequested()) {
        const RunPlan& plan = _plan.plan();
        _session.waitingForChecks(plan.files - plan.checking, plan.files);
        co_await NextEmission(&_session, &PrintSession::progress);
    }
    if (!alive())
        co_return false;
    // Read before doneWaiting, so that the answer does not depend on what that call does to the
    // progress.
    const bool stopped = _session.runProgress().isStopRequested();
    _session.doneWaiting();
    co_return !stopped;
}

QCoro::Task<std::optional<StartDecision>> StartPolicy::decide() {
    using Q = StartQuestions;
    StartDecision decision;
    if (!co_await waitForChecks())
        co_return std::nullopt;

    // Copies taken after the wait, so later changes of the list do not shift them: checks[i]
    // belongs to files[i] in the loops below.
    const QList<QueuedFilePtr> files = _list.files();
    const QList<FileCheck> checks = _list.checks();
    QList<FileCheck> kept;
    QStringList unreadableNames;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (checks[i].verdict == FileCheck::Verdict::Unreadable) {
            decision.unreadable.append(files[i]);
            unreadableNames.append(files[i]->displayName());
        }
    }
    if (!decision.unreadable.isEmpty() &&
        _questions.askUnreadable(unreadableNames) != Q::UnreadableAnswer::RemoveAndStart)
        co_return std::nullopt;
    if (!alive())
        co_return std::nullopt;

    // Read again now: another window may have printed some of these files since they were added.
    co_await _history.refresh(files);
    if (!alive())
        co_return std::nullopt;
    if (co_await _history.isDamaged()) {
        if (!alive())
            co_return std::nullopt;
        const Q::DamagedHistoryAnswer answer = _questions.askDamagedHistory(_history.store()->path());
        if (!alive() || answer == Q::DamagedHistoryAnswer::Cancel)
            co_return std::nullopt;
        // PrintUnrecorded falls through here and leaves the damaged file where it is.
        if (answer == Q::DamagedHistoryAnswer::StartNew)
            co_await _history.startNew();
        if (!alive())
            co_return std::nullopt;
    }

    QStringList printedNames;
    QList<QueuedFilePtr> printed;
    for (const QueuedFilePtr& file : files) {
        if (decision.unreadable.contains(file))
            continue;
        if (const QDateTime at = _history.printedAt(*file); at.isValid()) {
            printed.append(file);
            printedNames.append(file->displayName() + QStringLiteral(" (") + printedLabel(at) +
                                QLatin1Char(')'));
        }
    }
    if (!printed.isEmpty()) {
        const Q::PrintedBeforeAnswer answer = _questions.askPrintedBefore(printedNames);
        if (!alive() || answer == Q::PrintedBeforeAnswer::Cancel)
            co_return std::nullopt;
        // PrintAnyway leaves printedBefore empty, so these files stay in the run.
        if (answer == Q::PrintedBeforeAnswer::Skip)
            decision.printedBefore = printed;
    }

    // The sheets of what will be left once the answers so far are applied.
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Of five files with one unreadable and two skipped, two checks are kept, still in list
        // order, which pairing and packing go by.
        if (!decision.unreadable.contains(files[i]) && !decision.printedBefore.contains(files[i]))
            kept.append(checks[i]);
    }
    // A count equal to askAboveSheets passes without a question.
    if (const qsizetype sheets = _plan.of(kept).sheets; sheets > PageLimits::askAboveSheets) {
        if (_questions.askManySheets(sheets) != Q::ManySheetsAnswer::Start || !alive())
            co_return std::nullopt;
    }
    // Nothing would be printed: the printer does not matter.
    if (kept.isEmpty())
        co_return decision;

    const QString problem = co_await _session.printerProblem();
    if (!alive())
        co_return std::nullopt;
    if (!problem.isEmpty()) {
        if (_questions.askPrinterProblem(problem) != Q::PrinterProblemAnswer::Preview || !alive())
            co_return std::nullopt;
        // Set only here; without a printer problem it stays empty and the preference decides.
        decision.only = RunMode::Preview;
    }
    co_return decision;
}

} // namespace tessavo
