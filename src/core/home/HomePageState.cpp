#include "home/HomePageState.h"

#include "errors/AppError.h"
#include "intake/FileIntake.h"
#include "log/LogLine.h"
#include "platform/FileChooser.h"

#include <QCoro/QCoroFuture>

#include <memory>

namespace tessavo {

HomePageState::HomePageState(Facilities facilities, QObject* parent)
    : QObject(parent)
    , _facilities(std::move(facilities))
    , _output(std::make_unique<BatchOutput>(_facilities.printService, _facilities.launcher,
                                            _facilities.temporaryFolder, _facilities.previewEnabled,
                                            _facilities.clock)) {}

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

void HomePageState::_removeFile(QueuedFilePtr file) {
    _files.removeOne(file);
    if (_selectedFile == file)
        _selectedFile.reset();
    emit changed();
    // Concatenated, not arg(): a file name may itself hold "%1".
    _addLog(QStringLiteral("已删除: ") + file->displayName() + QStringLiteral(" (剩余: ") +
            QString::number(_files.size()) + QLatin1Char(')'));
}

void HomePageState::_clearFiles() {
    _files.clear();
    _selectedFile.reset();
    emit changed();
    _addLog(QStringLiteral("已清空文件列表"));
}

void HomePageState::toggleLog() {
    _showLog = !_showLog;
    emit changed();
}

void HomePageState::setDragging(bool dragging) {
    if (_isDragging == dragging)
        return;
    _isDragging = dragging;
    emit changed();
}

QCoro::Task<> HomePageState::_startPrinting() {
    if (_files.isEmpty()) {
        _addLog(QStringLiteral("错误: 没有文件"));
        co_return;
    }
    _isPrinting = true;
    emit changed();
    std::exception_ptr failure;
    try {
        const PrintRun run(_facilities.batchPause);
        const LogCallback log = [this](const QString& message) { _addLog(message); };
        // The live list: a change of its length while the batches are built ends the run.
        co_await run.run(_files, _facilities.batchPageLimit(), _pdfService, *_output, log);
    } catch (...) {
        failure = std::current_exception();
    }
    _isPrinting = false;
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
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
    FileIntake intake(_files, {.maxFileCount = [this] { return _maxFileLimit(); }},
                      [this](const QString& line) { _addLog(line); });
    const FileIntake::Counts counts = co_await intake.take(paths);
    emit changed();
    for (const QString& line : FileIntake::summary(counts, _files.size(), _maxFileLimit()))
        _addLog(line);
}

} // namespace tessavo
