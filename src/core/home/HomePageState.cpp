#include "home/HomePageState.h"

#include "errors/AppError.h"
#include "errors/MessageError.h"
#include "intake/PdfFileFinder.h"
#include "platform/FileChooser.h"
#include "platform/FileSystem.h"
#include "printing/PrintService.h"
#include "platform/UrlLauncher.h"
#include "printing/SystemTemporaryFolder.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"

#include <QCoro/QCoroFuture>
#include <QSet>

#include <memory>

namespace tessavo {

namespace {

// Where the application was given no print service, each batch says so in its failure line.
class NoPrintService : public PrintService {
public:
    QFuture<PrintOutcome> printPdf(const QByteArray&, const PrintRequest&) override {
        return QtFuture::makeExceptionalFuture<PrintOutcome>(
            MessageError(QStringLiteral("No print service")));
    }
};

} // namespace

HomePageState::HomePageState()
    : HomePageState(Facilities{}) {}

HomePageState::HomePageState(Facilities facilities, QObject* parent)
    : QObject(parent)
    , _facilities(std::move(facilities)) {
    Facilities& f = _facilities;
    if (!f.maxFileCount)
        f.maxFileCount = [] { return ConfigService::_instance().maxFileCount; };
    if (!f.batchPageLimit)
        f.batchPageLimit = [] { return ConfigService::_instance().batchPageLimit; };
    if (!f.now)
        f.now = [] { return QDateTime::currentDateTime(); };
    if (!f.printService)
        f.printService = std::make_shared<NoPrintService>();
    if (!f.launcher)
        f.launcher = std::make_shared<DesktopUrlLauncher>();
    if (!f.temporaryFolder)
        f.temporaryFolder = systemTemporaryFolder;
    if (!f.previewEnabled)
        f.previewEnabled = [] { return PreferencesService::_instance().enablePreviewMode(); };
    _output = std::make_unique<BatchOutput>(f.printService, f.launcher, f.temporaryFolder, f.previewEnabled,
                                            f.clock);
}

HomePageState::~HomePageState() = default;

qint64 HomePageState::_maxFileLimit() const {
    return _facilities.maxFileCount();
}

QString HomePageState::_formatLogLine(const QDateTime& localTime, const QString& message) {
    // "HH:mm:ss" drops the milliseconds rather than rounding them.
    return QLatin1Char('[') + localTime.time().toString(QStringLiteral("HH:mm:ss")) + QLatin1String("] ") +
           message;
}

void HomePageState::_addLog(const QString& message) {
    _logs.append(_formatLogLine(_facilities.now(), message));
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
        const PrintRun::LogCallback log = [this](const QString& message) { _addLog(message); };
        // The live list: a change of its length while the batches are built ends the run.
        QCoro::Task<PrintRun::Result> running =
            run.run(_files, _facilities.batchPageLimit(), _pdfService, *_output, log);
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    _isPrinting = false;
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> HomePageState::_printPdfData(const QByteArray& document, const QString& name) {
    const BatchOutput::LogCallback log = [this](const QString& message) { _addLog(message); };
    QCoro::Task<bool> output = _output->output(document, name, log);
    co_await output;
}

QCoro::Task<> HomePageState::_pickFiles() {
    try {
        QFuture<std::optional<QStringList>> picking = _facilities.chooser->pickFiles();
        const std::optional<QStringList> chosen = co_await picking;
        if (!chosen)
            co_return;
        QCoro::Task<> intake = _processIncomingFiles(*chosen);
        co_await intake;
    } catch (...) {
        _addLog(QStringLiteral("选择文件出错: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> HomePageState::_pickFolder() {
    try {
        QFuture<std::optional<QString>> picking = _facilities.chooser->pickFolder();
        const std::optional<QString> chosen = co_await picking;
        if (!chosen)
            co_return;
        const QStringList paths{*chosen};
        QCoro::Task<> intake = _processIncomingFiles(paths);
        co_await intake;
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
        QCoro::Task<> intake = _processIncomingFiles(*owned);
        co_await intake;
    } catch (...) {
        // Deliberately unreported: the user sees what was added before the error and nothing else.
    }
    emit dropHandled();
}

QCoro::Task<> HomePageState::_processIncomingFiles(const QStringList& paths) {
    QSet<QString> known;
    known.reserve(_files.size());
    for (const QueuedFilePtr& file : std::as_const(_files))
        known.insert(file->path());
    qint64 added = 0;
    qint64 duplicates = 0;
    qint64 ignored = 0;
    // The limit is read against the live list each time: a removal while this intake waits makes room.
    const auto full = [this] { return _files.size() >= _maxFileLimit(); };
    const auto append = [&](const QString& path) {
        _files.append(makeQueuedFile(path));
        known.insert(path);
        ++added;
    };

    for (const QString& path : paths) {
        if (full()) {
            ++ignored;
            continue;
        }
        QFuture<FileSystem::Kind> asking = FileSystem::kindOf(path);
        const FileSystem::Kind kind = co_await asking;
        if (kind == FileSystem::Kind::File) {
            if (!PdfFileFinder::hasPdfName(path))
                continue;
            if (known.contains(path))
                ++duplicates;
            else
                append(path);
        } else if (kind == FileSystem::Kind::Folder) {
            QCoro::Task<QStringList> searching = _findPdfFilesInDirectory(path);
            const QStringList found = co_await searching;
            for (const QString& foundPath : found) {
                if (full())
                    ++ignored;
                else if (known.contains(foundPath))
                    ++duplicates;
                else
                    append(foundPath);
            }
        }
    }

    emit changed();
    if (added > 0)
        _addLog(QStringLiteral("已添加 %1 个新文件 (总计: %2 个)").arg(added).arg(_files.size()));
    if (duplicates > 0)
        _addLog(QStringLiteral("跳过 %1 个重复文件").arg(duplicates));
    if (ignored > 0)
        _addLog(QStringLiteral("已达到文件上限 (%1)，忽略 %2 个文件").arg(_maxFileLimit()).arg(ignored));
    if (added == 0 && duplicates == 0 && ignored == 0)
        _addLog(QStringLiteral("未找到 PDF 文件"));
}

QCoro::Task<QStringList> HomePageState::_findPdfFilesInDirectory(const QString& path) {
    QFuture<PdfFileFinder::Result> searching = PdfFileFinder::search(path);
    PdfFileFinder::Result result = co_await searching;
    if (result.error)
        _addLog(QStringLiteral("错误: 无法读取目录 ") + path + QStringLiteral(" - ") + result.error->text());
    co_return result.found;
}

} // namespace tessavo
