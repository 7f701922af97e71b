/*
 * Turns what the home screen asks for into calls on the parts it owns: the list, log, checks,
 * history, plan, session and prepared sheets. Paths from a chooser, a drop or the saved list all
 * go through one intake, which appends to the list, starts the checks, logs a summary and sets the
 * notice. A start asks its questions first and changes the list only once the answers are in, then
 * hands a run to the session; a preview makes its sheets from a filtered copy and applies the same
 * answers when printed. Most of this runs in coroutines, so the code after an await must allow for
 * changed or vanished state.
 */
#include "home/HomePageState.h"

#include "async/Tasks.h"
#include "history/HistoryRecords.h"
#include "home/StartPolicy.h"
#include "intake/FileCopies.h"
#include "intake/FileIntake.h"
#include "platform/FileChooser.h"
#include "protocol/AppError.h"
#include "workers/PdfWorkerPool.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace tessavo {

namespace {

// The pool comes first: the parts are made with it.
HomeFacilities withPool(HomeFacilities facilities) {
    // A pool passed in is kept; only a missing one is made. From here on the pointer is never
    // null, which the constructor and pdfWorkers() rely on when they dereference it.
    if (!facilities.pdfWorkers)
        facilities.pdfWorkers = std::make_shared<PdfWorkerPool>();
    return facilities;
}

} // namespace

// Members are built in the order the header declares them, and each part takes references to
// earlier ones, so that order must not change. The parameter is moved from by the first
// initializer: everything after it reads _facilities. The lambda given to _checks reads _list,
// which is built later, so it may only be called once construction has passed _list.
HomePageState::HomePageState(Facilities facilities, QObject* parent)
    : QObject(parent)
    , _facilities(withPool(std::move(facilities)))
    , _log(_facilities.now)
    , _checks(*_facilities.pdfWorkers, [this] { return sheetOptions().mode == SheetMode::Vector; })
    , _history(_facilities.history, _log)
    , _list(_checks, _history, _facilities.sheetOptions)
    , _plan(_list, _facilities.batchPageLimit)
    , _session(_facilities, *_facilities.pdfWorkers, _log, _history)
    , _prepared(_session) {
    // A file can leave the list while the session still holds it. rowOf then gives -1, and the
    // session gets empty fields.
    _session.setInvoiceFields([this](const QueuedFilePtr& file) {
        const int row = _list.rowOf(file);
        return row < 0 ? InvoiceFields() : _list.fields(row);
    });
    // Marks are set after every run, so a run without failures clears those of the one before. The
    // log is toggled only while hidden, since toggling an open one would close it, and it is open
    // before runFailed reaches its listeners.
    connect(&_session, &PrintSession::finished, this, [this](const RunOutcome& outcome) {
        _list.markFailed(outcome.failedFiles);
        // A run that did not end well shows its log without being asked.
        if (outcome.kind == RunOutcome::Kind::Failed) {
            if (!_showLog)
                toggleLog();
            emit runFailed();
        }
    });
    // Connected before the restore below begins, so files that come back from the saved list are
    // saved again as they are inserted.
    if (_facilities.saveList) {
        connect(&_list, &FileListModel::rowsInserted, this, &HomePageState::saveList);
        connect(&_list, &FileListModel::rowsRemoved, this, &HomePageState::saveList);
        connect(&_list, &FileListModel::copiesChanged, this, &HomePageState::saveList);
    }
    if (_facilities.history)
        startDetached(_history.open());
    if (_facilities.savedList)
        startDetached(restoreList());
}

HomePageState::~HomePageState() = default;

// Read anew at each call, so a changed limit counts at once. The function must be set: calling an
// empty std::function throws.
qint64 HomePageState::_maxFileLimit() const {
    return _facilities.maxFileCount();
}

QList<QueuedFilePtr> HomePageState::unreadableFiles() const {
    // One check per row in list order, so index i means the same file in both lists.
    const QList<FileCheck> all = checks();
    QList<QueuedFilePtr> unreadable;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].verdict == FileCheck::Verdict::Unreadable)
            unreadable.append(files()[i]);
    }
    return unreadable;
}

QList<QueuedFilePtr> HomePageState::printedBeforeFiles() const {
    QList<QueuedFilePtr> printed;
    for (const QueuedFilePtr& file : files()) {
        // An invalid time stands for a file with no known printing.
        if (printedAt(*file).isValid())
            printed.append(file);
    }
    return printed;
}

QString HomePageState::printedLabel(const QDateTime& printedAt) {
    return tessavo::printedLabel(printedAt);
}

void HomePageState::removeUnreadable(const QList<QueuedFilePtr>& unreadable) {
    if (unreadable.isEmpty())
        return;
    QStringList names;
    for (const QueuedFilePtr& file : unreadable)
        names.append(file->displayName());
    // The caller's list keeps the removed files alive. The remaining count is read after this: 2
    // removed from 5 logs 3.
    _list.remove(unreadable);
    _log.add(QStringLiteral("已删除 %1 个无法读取的文件: ").arg(unreadable.size()) +
             names.join(QStringLiteral(", ")) + QStringLiteral(" (剩余: ") + QString::number(files().size()) +
             QLatin1Char(')'));
}

void HomePageState::_removeFile(QueuedFilePtr file) {
    // The by-value parameter still holds the file once the list has let go of it, so its name can
    // be logged below.
    _list.remove({file});
    // Concatenated, not arg(): a file name may itself hold "%1".
    _log.add(QStringLiteral("已删除: ") + file->displayName() + QStringLiteral(" (剩余: ") +
             QString::number(files().size()) + QLatin1Char(')'));
}

void HomePageState::_clearFiles() {
    _list.clear();
    _log.add(QStringLiteral("已清空文件列表"));
}

void HomePageState::toggleLog() {
    _showLog = !_showLog;
    emit showLogChanged(_showLog);
}

void HomePageState::sheetOptionsChanged() {
    _list.sheetOptionsChanged();
    // The preference behind the preview flag and the printer may have changed with them.
    emit _session.modeChanged();
}

void HomePageState::setDragging(bool dragging) {
    // Setting the same value again emits nothing, so listeners hear only real changes; the two
    // setters below do likewise.
    if (_isDragging == dragging)
        return;
    _isDragging = dragging;
    emit draggingChanged(dragging);
}

void HomePageState::setNotice(const QString& notice) {
    if (_notice == notice)
        return;
    _notice = notice;
    emit noticeChanged(_notice);
}

void HomePageState::setStarting(bool starting) {
    if (_starting == starting)
        return;
    _starting = starting;
    emit startingChanged(starting);
}

// `printed` must be a list of its own, not the live one, because each turn of the loop removes a
// row.
qsizetype HomePageState::skipPrinted(const QList<QueuedFilePtr>& printed) {
    for (const QueuedFilePtr& file : printed) {
        const QString label = printedLabel(printedAt(*file));
        _list.remove({file});
        _log.add(QStringLiteral("已跳过已打印的文件: ") + file->displayName() + QStringLiteral(" (") + label +
                 QLatin1Char(')'));
    }
    return printed.size();
}

QCoro::Task<std::optional<StartDecision>> HomePageState::_askStartQuestions(StartQuestions& questions,
                                                                          StartFor purpose) {
    // An empty list goes through _startPrinting, which reports it and returns, so the message is
    // worded in one place. A second click during a start or a run does nothing.
    if (files().isEmpty() || _starting || isPrinting()) {
        if (!_starting && !isPrinting())
            co_await _startPrinting();
        co_return std::nullopt;
    }
    // The state may be destroyed while a question is open. The guard is captured by value below,
    // so the flag is reset on every way out, an exception included, but never on a dead object.
    // Locals go before the caller resumes, which therefore finds isStarting() false.
    QPointer<HomePageState> guard(this);
    // Set before the flag, so that a listener to startingChanged reads the right purpose.
    _startingFor = purpose;
    setStarting(true);
    const auto done = qScopeGuard([guard] {
        if (guard)
            guard->setStarting(false);
    });
    StartPolicy policy(*this, _list, _plan, _history, _session, questions);
    std::optional<StartDecision> decision = co_await policy.decide();
    if (!guard)
        co_return std::nullopt;
    co_return decision;
}

QCoro::Task<> HomePageState::start(StartQuestions& questions) {
    const std::optional<StartDecision> decision = co_await _askStartQuestions(questions, StartFor::Run);
    // The order matters: an empty decision can mean this object is gone, and the short circuit
    // then keeps _applyDecision from being called on it.
    if (!decision || !_applyDecision(*decision))
        co_return;
    co_await _startPrinting(decision->only);
}

bool HomePageState::_applyDecision(const StartDecision& decision) {
    // Unreadable files go first. With 1 unreadable and 2 printed files listed, the first step
    // leaves 2, the second skips both, and the message below says 2.
    removeUnreadable(decision.unreadable);
    if (files().isEmpty())
        return false;
    const qsizetype skipped = skipPrinted(decision.printedBefore);
    if (files().isEmpty()) {
        _log.add(QStringLiteral("已跳过全部 %1 个已打印的文件，没有要打印的文件").arg(skipped));
        setNotice(QStringLiteral("已跳过全部 %1 个已打印的文件，列表已空，没有打印").arg(skipped));
        return false;
    }
    return true;
}

QCoro::Task<bool> HomePageState::previewSheets(StartQuestions& questions) {
    // One preview at a time: the sheets of the last are still being made, or stopping. (An empty list
    // is told so, as the start tells it.)
    if (_prepared.isBusy() && !files().isEmpty())
        co_return false;
    const std::optional<StartDecision> decision = co_await _askStartQuestions(questions, StartFor::SheetPreview);
    if (!decision)
        co_return false;
    // Filters a copy and leaves the list alone. From A, unreadable B, already printed C and D with
    // 2 copies, `kept` is A, D and the sheets are made for A, D, D.
    QList<QueuedFilePtr> kept;
    for (const QueuedFilePtr& file : files()) {
        if (!decision->unreadable.contains(file) && !decision->printedBefore.contains(file))
            kept.append(file);
    }
    // Nothing would print: the answers are applied at once, as a start applies them, and say so.
    if (kept.isEmpty()) {
        _applyDecision(*decision);
        co_return false;
    }
    setNotice({});
    // The sheets shown are those the run prints: each file's copies next to it.
    _prepared.make(FileCopies::expand(kept, [this](const QueuedFilePtr& file) { return _list.copiesOf(file); }),
                   sheetOptions(), *decision);
    co_return true;
}

QCoro::Task<> HomePageState::printPreviewed() {
    if (_prepared.state() != PreparedRun::State::Ready || _starting || isPrinting())
        co_return;
    // The answers given when the sheets were made, not new ones: they are read before take() moves
    // the batches out.
    const StartDecision decision = _prepared.decision();
    std::unique_ptr<PreparedBatches> batches = _prepared.take();
    if (!_applyDecision(decision))
        co_return;
    // release() gives up ownership to the run. On the early return above, the unique_ptr deletes
    // the batches instead.
    co_await _session.run(batches.release(), decision.only);
}

QCoro::Task<> HomePageState::_startPrinting(std::optional<RunMode> only) {
    if (files().isEmpty()) {
        _log.add(QStringLiteral("错误: 没有文件"));
        setNotice(QStringLiteral("没有文件：请先添加 PDF 发票"));
        co_return;
    }
    setNotice({});
    // The run reads this list in place of the live one: a file's copies, next to it. It follows the
    // live list's rows, so that a row removed or added during the run still ends it.
    QList<QueuedFilePtr> runFiles = _list.runFiles();
    // The context object of both connections. Declared after runFiles, it is destroyed first and
    // cuts them, so `follow` cannot write to a list that has gone.
    QObject following;
    const auto follow = [this, &runFiles] { runFiles = _list.runFiles(); };
    connect(&_list, &FileListModel::rowsInserted, &following, follow);
    connect(&_list, &FileListModel::rowsRemoved, &following, follow);
    co_await _session.run(runFiles, sheetOptions(), only);
}

QCoro::Task<> HomePageState::_pickFiles() {
    try {
        const std::optional<QStringList> chosen = co_await _facilities.chooser->pickFiles();
        // No value means the chooser was cancelled, which is not an error and leaves no log line.
        if (!chosen)
            co_return;
        co_await _processIncomingFiles(*chosen);
    } catch (...) {
        _log.add(QStringLiteral("选择文件出错: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> HomePageState::_pickFolder() {
    try {
        const std::optional<QString> chosen = co_await _facilities.chooser->pickFolder();
        if (!chosen)
            co_return;
        // A named local, because the intake keeps reading the list by reference across its awaits.
        const QStringList paths{*chosen};
        co_await _processIncomingFiles(paths);
    } catch (...) {
        _log.add(QStringLiteral("选择文件夹出错: ") + errorText(std::current_exception()));
    }
}

void HomePageState::dropPaths(const QStringList& paths) {
    // The coroutine owns its copy: the drop event that delivered the paths is gone before it resumes.
    startDetached(_dropIntake(new QStringList(paths)));
}

QCoro::Task<> HomePageState::_dropIntake(QStringList* paths) {
    // Takes ownership before anything can throw, so the copy is freed on every path.
    const std::unique_ptr<QStringList> owned(paths);
    try {
        co_await _processIncomingFiles(*owned);
    } catch (...) {
        _log.add(QStringLiteral("添加文件出错: ") + errorText(std::current_exception()));
    }
    emit dropHandled();
}

QCoro::Task<> HomePageState::_processIncomingFiles(const QStringList& paths) {
    FileIntake intake(
        _list.files(), [this](const QueuedFilePtr& file) { _list.append(file); },
        {.maxFileCount = [this] { return _maxFileLimit(); },
         .identifyWith = _facilities.skipDuplicates ? _facilities.pdfWorkers.get() : nullptr},
        [this](const QString& line) { _log.add(line); });
    // What came in before an error is checked too.
    const auto check = qScopeGuard([this] { _checks.follow(files()); });
    const FileIntake::Counts counts = co_await intake.take(paths);
    // Starts the checks before the history is awaited below; the scope guard covers the case where
    // the intake throws.
    _checks.follow(files());
    const QStringList summary = FileIntake::summary(counts, files().size(), _maxFileLimit());
    for (const QString& line : summary)
        _log.add(line);
    // Files left out, or none found, are said where the user looks; a plain addition clears the notice.
    QStringList notice = summary;
    // The first summary line reports the addition itself. If 3 files came in and others were left
    // out, only the later lines reach the notice; if none came in, all of them do.
    if (counts.added > 0)
        notice.removeFirst();
    setNotice(notice.join(QStringLiteral("；")));
    if (counts.added > 0)
        co_await refreshPrintedBefore();
}

void HomePageState::saveList() {
    QStringList paths;
    paths.reserve(files().size());
    QHash<QString, int> copies;
    for (const QueuedFilePtr& file : files()) {
        paths.append(file->path());
        // Only counts above 1 are kept, so a path without an entry means one copy: A once and B
        // three times gives paths A, B and copies B=3.
        if (const int count = _list.copiesOf(file); count > 1)
            copies.insert(file->path(), count);
    }
    _facilities.saveList(paths);
    if (_facilities.saveCopies)
        _facilities.saveCopies(copies);
}

QCoro::Task<> HomePageState::restoreList() {
    const QStringList saved = _facilities.savedList();
    if (saved.isEmpty())
        co_return;
    // Read before the intake: each file it adds saves the list, its copies not restored yet.
    const QHash<QString, int> copies =
        _facilities.savedCopies ? _facilities.savedCopies() : QHash<QString, int>();
    // isFile() is false for folders too, so a saved path that is now a folder counts as missing.
    QStringList present;
    QStringList missing;
    for (const QString& path : saved)
        (QFileInfo(path).isFile() ? present : missing).append(path);
    if (!missing.isEmpty()) {
        QStringList names;
        for (const QString& path : std::as_const(missing))
            names.append(QueuedFile(path).displayName());
        _log.add(QStringLiteral("上次的列表中有 %1 个文件已不存在: ").arg(missing.size()) +
                 names.join(QStringLiteral(", ")));
    }
    QPointer<HomePageState> guard(this);
    try {
        // The intake reads each file again, as if it had just been added.
        co_await _processIncomingFiles(present);
    } catch (...) {
        if (guard)
            _log.add(QStringLiteral("添加文件出错: ") + errorText(std::current_exception()));
    }
    // The intake may have outlived this object; neither the list nor the log may be touched then.
    if (!guard)
        co_return;
    // Matched by path, since the intake made new entries. Going through the list rather than the
    // saved counts passes over files the intake left out, and setCopies brings a saved 12 down to
    // 9.
    for (const QueuedFilePtr& file : files()) {
        if (const auto found = copies.constFind(file->path()); found != copies.cend())
            _list.setCopies(file, *found);
    }
    // The missing files are named once: the list kept from now on is without them.
    saveList();
}

} // namespace tessavo
