#include "home/HomePageState.h"

#include "async/Tasks.h"
#include "errors/AppError.h"
#include "errors/HistoryError.h"
#include "history/HistoryStore.h"
#include "history/RunHistory.h"
#include "intake/FileIntake.h"
#include "log/LogLine.h"
#include "platform/FileChooser.h"
#include "workers/PdfWorkerPool.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace tessavo {

namespace {

// The pool comes first: the engine is made with it.
HomePageState::Facilities withPool(HomePageState::Facilities facilities) {
    if (!facilities.pdfWorkers)
        facilities.pdfWorkers = std::make_shared<PdfWorkerPool>();
    return facilities;
}

} // namespace

HomePageState::HomePageState(Facilities facilities, QObject* parent)
    : QObject(parent)
    , _facilities(withPool(std::move(facilities)))
    , _pdfService(*_facilities.pdfWorkers)
    , _checks(*_facilities.pdfWorkers, [this] { return sheetOptions().mode == SheetMode::Vector; })
    , _output(std::make_unique<BatchOutput>(
          _facilities.printService, _facilities.launcher, _facilities.temporaryFolder,
          [this] { return previewEnabled(); }, _facilities.clock, [this] { return printer(); })) {
    connect(&_progress, &RunProgress::changed, this, &HomePageState::changed);
    connect(&_checks, &FileChecks::changed, this, &HomePageState::changed);
    if (_facilities.history)
        startDetached(checkHistory());
}

HomePageState::~HomePageState() = default;

qint64 HomePageState::_maxFileLimit() const {
    return _facilities.maxFileCount();
}

void HomePageState::_addLog(const QString& message) {
    _logs.append(formatLogLine(_facilities.now(), message));
    emit changed();
}

void HomePageState::clearLogs() {
    _logs.clear();
    ++_logGeneration;
    emit changed();
}

void HomePageState::selectFile(const QueuedFilePtr& file) {
    if (!file || file == _selectedFile || !_files.contains(file))
        return;
    _selectedFile = file;
    emit changed();
}

SheetOptions HomePageState::sheetOptions() const {
    return _facilities.sheetOptions ? _facilities.sheetOptions() : SheetOptions();
}

FileCheck HomePageState::checkOf(const QueuedFilePtr& file) const {
    return FileCheck::of(_checks.of(file), file->path(), sheetOptions());
}

QList<FileCheck> HomePageState::checks() const {
    QList<FileCheck> checks;
    checks.reserve(_files.size());
    const SheetOptions options = sheetOptions();
    for (const QueuedFilePtr& file : _files)
        checks.append(FileCheck::of(_checks.of(file), file->path(), options));
    return checks;
}

RunPlan HomePageState::plan(const QList<FileCheck>& checks) const {
    return RunPlan::of(checks, _facilities.batchPageLimit ? _facilities.batchPageLimit() : 0);
}

QList<QueuedFilePtr> HomePageState::unreadableFiles() const {
    const QList<FileCheck> all = checks();
    QList<QueuedFilePtr> unreadable;
    for (qsizetype i = 0; i < _files.size(); ++i) {
        if (all[i].verdict == FileCheck::Verdict::Unreadable)
            unreadable.append(_files[i]);
    }
    return unreadable;
}

void HomePageState::removeUnreadableFiles() {
    const QList<QueuedFilePtr> unreadable = unreadableFiles();
    if (unreadable.isEmpty())
        return;
    QStringList names;
    for (const QueuedFilePtr& file : unreadable) {
        _files.removeOne(file);
        names.append(file->displayName());
    }
    if (_selectedFile && !_files.contains(_selectedFile))
        _selectedFile.reset();
    _checks.follow(_files);
    emit changed();
    _addLog(QStringLiteral("已删除 %1 个无法读取的文件: ").arg(unreadable.size()) +
            names.join(QStringLiteral(", ")) + QStringLiteral(" (剩余: ") + QString::number(_files.size()) +
            QLatin1Char(')'));
}

void HomePageState::_removeFile(QueuedFilePtr file) {
    _files.removeOne(file);
    if (_selectedFile == file)
        _selectedFile.reset();
    _checks.follow(_files);
    emit changed();
    // Concatenated, not arg(): a file name may itself hold "%1".
    _addLog(QStringLiteral("已删除: ") + file->displayName() + QStringLiteral(" (剩余: ") +
            QString::number(_files.size()) + QLatin1Char(')'));
}

void HomePageState::_clearFiles() {
    _files.clear();
    _selectedFile.reset();
    _checks.follow(_files);
    emit changed();
    _addLog(QStringLiteral("已清空文件列表"));
}

void HomePageState::toggleLog() {
    _showLog = !_showLog;
    emit changed();
}

void HomePageState::sheetOptionsChanged() {
    _checks.follow(_files);
    emit changed();
}

void HomePageState::setDragging(bool dragging) {
    if (_isDragging == dragging)
        return;
    _isDragging = dragging;
    emit changed();
}

QCoro::Task<QString> HomePageState::printerProblem() const {
    if (previewEnabled() || !_facilities.printService)
        co_return QString();
    co_return co_await _facilities.printService->printerProblem(printer());
}

QDateTime HomePageState::printedAt(const QueuedFile& file) const {
    const InvoiceIdentity& identity = file.identity();
    const QDateTime byContent =
        identity.sha256.isEmpty() ? QDateTime() : _printedBySha256.value(identity.sha256);
    const QDateTime byNumber =
        identity.invoiceNumber.isEmpty() ? QDateTime() : _printedByNumber.value(identity.invoiceNumber);
    if (!byContent.isValid())
        return byNumber;
    return byNumber.isValid() && byNumber > byContent ? byNumber : byContent;
}

QList<QueuedFilePtr> HomePageState::printedBeforeFiles() const {
    QList<QueuedFilePtr> printed;
    for (const QueuedFilePtr& file : _files) {
        if (printedAt(*file).isValid())
            printed.append(file);
    }
    return printed;
}

QString HomePageState::printedLabel(const QDateTime& printedAt) {
    return tessavo::printedLabel(printedAt);
}

void HomePageState::_reportHistoryProblem(const QString& errorText) {
    if (_historyProblem.isEmpty())
        _addLog(RunHistory::problemLine(errorText));
    _historyProblem = errorText;
    emit changed();
}

QCoro::Task<> HomePageState::checkHistory() {
    if (!_facilities.history)
        co_return;
    QPointer<HomePageState> guard(this);
    std::exception_ptr failure;
    try {
        co_await _facilities.history->open();
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard && failure)
        _reportHistoryProblem(errorText(failure));
}

QCoro::Task<> HomePageState::refreshPrintedBefore() {
    if (!_facilities.history)
        co_return;
    QStringList sha256s;
    QStringList numbers;
    for (const QueuedFilePtr& file : std::as_const(_files)) {
        sha256s.append(file->identity().sha256);
        numbers.append(file->identity().invoiceNumber);
    }
    // The window may close while the history answers: the store is kept, the state checked.
    QPointer<HomePageState> guard(this);
    const std::shared_ptr<HistoryStore> store = _facilities.history;
    std::exception_ptr failure;
    try {
        QHash<QString, QDateTime> bySha256 = co_await store->printedBefore(sha256s);
        QHash<QString, QDateTime> byNumber = co_await store->numbersPrintedBefore(numbers);
        if (!guard)
            co_return;
        _printedBySha256 = std::move(bySha256);
        _printedByNumber = std::move(byNumber);
        _historyProblem.clear();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        _reportHistoryProblem(errorText(failure));
    else
        emit changed();
}

QCoro::Task<bool> HomePageState::historyIsDamaged() {
    if (!_facilities.history || _historyProblem.isEmpty())
        co_return false;
    const std::shared_ptr<HistoryStore> store = _facilities.history;
    try {
        co_await store->checkIntegrity();
    } catch (const HistoryError& e) {
        co_return e.isDamaged();
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<> HomePageState::startNewHistory() {
    if (!_facilities.history)
        co_return;
    QPointer<HomePageState> guard(this);
    const std::shared_ptr<HistoryStore> store = _facilities.history;
    std::exception_ptr failure;
    QString aside;
    try {
        aside = co_await store->moveAside();
        co_await store->open();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        _historyProblem.clear(); // the new failure is logged even if it repeats the old one's words
        _reportHistoryProblem(errorText(failure));
        co_return;
    }
    _historyProblem.clear();
    _addLog(QStringLiteral("已新建打印历史，损坏的旧文件保留为 ") + aside);
    emit changed();
}

qsizetype HomePageState::_skipPrintedBefore() {
    const QList<QueuedFilePtr> printed = printedBeforeFiles();
    for (const QueuedFilePtr& file : printed) {
        const QString label = printedLabel(printedAt(*file));
        _files.removeOne(file);
        if (_selectedFile == file)
            _selectedFile.reset();
        _addLog(QStringLiteral("已跳过已打印的文件: ") + file->displayName() + QStringLiteral(" (") + label +
                QLatin1Char(')'));
    }
    emit changed();
    return printed.size();
}

QCoro::Task<> HomePageState::_startPrinting(RunMode mode) {
    if (_files.isEmpty()) {
        _addLog(QStringLiteral("错误: 没有文件"));
        co_return;
    }
    _previewThisRun = mode == RunMode::PreviewThisRun;
    const auto resetMode = qScopeGuard([this] { _previewThisRun = false; });
    _isPrinting = true;
    _progress.start();
    emit changed();
    std::exception_ptr failure;
    PrintRun::Result result;
    std::optional<RunHistory> history;
    if (_facilities.history)
        history.emplace(*_facilities.history, [this](const QString& text) { _reportHistoryProblem(text); });
    RunHistory* const recording = history ? &*history : nullptr;
    try {
        const PrintRun run(_facilities.batchPause);
        const LogCallback log = [this](const QString& message) { _addLog(message); };
        // The live list: a change of its length while the batches are built ends the run.
        const SheetOptions options = sheetOptions();
        const ChangedFileRecheck recheck(_files, _facilities.history.get(), log, _askReprintChanged);
        result = co_await run.run(_files, _facilities.batchPageLimit(), _pdfService, *_output, log,
                                  &_progress, options, recording, recheck.check());
    } catch (...) {
        failure = std::current_exception();
    }
    if (history && !history->isBroken())
        co_await refreshPrintedBefore();
    _isPrinting = false;
    _progress.finish();
    _lastRun = outcomeOf(result, failure);
    _unrecorded = RunHistory::unrecordedWarning(result.unrecorded);
    // A run that did not end well shows its log without being asked.
    if (_lastRun.kind == RunOutcome::Kind::Failed)
        _showLog = true;
    emit changed();
    if (_lastRun.kind == RunOutcome::Kind::Failed)
        emit runFailed();
    if (failure)
        std::rethrow_exception(failure);
}

void HomePageState::stopPrinting() {
    _progress.requestStop();
}

RunOutcome HomePageState::outcomeOf(const PrintRun::Result& result, const std::exception_ptr& failure) {
    if (failure) {
        const QString text = errorText(failure);
        return {RunOutcome::Kind::Failed,
                QStringLiteral("未能生成批次: ") + text.section(QLatin1Char('\n'), 0, 0)};
    }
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
        return {RunOutcome::Kind::Failed, problems.join(QStringLiteral("；"))};
    if (!result.notSent.isEmpty())
        return {RunOutcome::Kind::Stopped, QStringLiteral("已停止，%1 个批次未打印: %2")
                                               .arg(result.notSent.size())
                                               .arg(result.notSent.join(QStringLiteral(", ")))};
    if (result.batchCount == 0)
        return {RunOutcome::Kind::Succeeded, QStringLiteral("已完成，没有可打印的发票")};
    return {RunOutcome::Kind::Succeeded, QStringLiteral("已完成，%1 个批次全部成功").arg(result.batchCount)};
}

QCoro::Task<> HomePageState::_pickFiles() {
    try {
        const std::optional<QStringList> chosen = co_await _facilities.chooser->pickFiles();
        if (!chosen)
            co_return;
        co_await _processIncomingFiles(*chosen);
    } catch (...) {
        _addLog(QStringLiteral("选择文件出错: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> HomePageState::_pickFolder() {
    try {
        const std::optional<QString> chosen = co_await _facilities.chooser->pickFolder();
        if (!chosen)
            co_return;
        const QStringList paths{*chosen};
        co_await _processIncomingFiles(paths);
    } catch (...) {
        _addLog(QStringLiteral("选择文件夹出错: ") + errorText(std::current_exception()));
    }
}

void HomePageState::dropPaths(const QStringList& paths) {
    // The coroutine owns its copy: the drop event that delivered the paths is gone before it resumes.
    _dropIntake(new QStringList(paths));
}

QCoro::Task<> HomePageState::_dropIntake(QStringList* paths) {
    const std::unique_ptr<QStringList> owned(paths);
    try {
        co_await _processIncomingFiles(*owned);
    } catch (...) {
        // Deliberately unreported: the user sees what was added before the error and nothing else.
    }
    emit dropHandled();
}

QCoro::Task<> HomePageState::_processIncomingFiles(const QStringList& paths) {
    FileIntake intake(_files,
                      {.maxFileCount = [this] { return _maxFileLimit(); },
                       .identifyWith = _facilities.skipDuplicates ? _facilities.pdfWorkers.get() : nullptr},
                      [this](const QString& line) { _addLog(line); });
    // What came in before an error is checked too.
    const auto check = qScopeGuard([this] { _checks.follow(_files); });
    const FileIntake::Counts counts = co_await intake.take(paths);
    _checks.follow(_files);
    emit changed();
    for (const QString& line : FileIntake::summary(counts, _files.size(), _maxFileLimit()))
        _addLog(line);
    if (counts.added > 0)
        co_await refreshPrintedBefore();
}

} // namespace tessavo
