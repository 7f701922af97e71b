#pragma once

#include "intake/QueuedFile.h"
#include "printing/BatchOutput.h"
#include "printing/PrintRun.h"
#include "engine/PdfProcessingService.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace tessavo {

class FileChooser;
class PrintService;
class UrlLauncher;

// Everything the home screen shows and every operation on it. Each operation changes the state in one
// synchronous step and then says changed(); the widgets only read the state and forward input, so the
// whole workbench can be driven without a window.
class HomePageState : public QObject {
    Q_OBJECT
public:
    // What the state takes from outside. Empty members fall back to the application's own facilities.
    struct Facilities {
        std::shared_ptr<FileChooser> chooser{};               // required for _pickFiles and _pickFolder
        std::function<qint64()> maxFileCount{};               // default: the configuration's maximum
        std::function<QDateTime()> now{};                     // default: the local clock, for log stamps
        std::shared_ptr<PrintService> printService{};         // default: none, every batch fails to print
        std::shared_ptr<UrlLauncher> launcher{};              // default: the desktop's opener
        BatchOutput::TemporaryFolderLookup temporaryFolder{}; // default: the system's
        BatchOutput::PreviewFlagReader previewEnabled{};      // default: the saved preference
        std::function<qint64()> batchPageLimit{};             // default: the configuration's
        BatchOutput::Clock clock{};                           // default: the system clock, for preview names
        // Spares the printer between batches. Only tests shorten it.
        std::chrono::milliseconds batchPause = PrintRun::defaultPause;
    };

    HomePageState();
    explicit HomePageState(Facilities facilities, QObject* parent = nullptr);
    ~HomePageState() override;

    const QList<QueuedFilePtr>& files() const { return _files; }
    const QStringList& logs() const { return _logs; }
    const QueuedFilePtr& selectedFile() const { return _selectedFile; }
    bool isPrinting() const { return _isPrinting; }
    bool isDragging() const { return _isDragging; }
    bool showLog() const { return _showLog; }
    qint64 _maxFileLimit() const;
    // Grows by one each time the log is cleared, so that a view can tell a cleared log that has grown
    // again from one that only grew.
    quint64 logGeneration() const { return _logGeneration; }

    // "[HH:MM:SS] " in local time, seconds truncated, then the message exactly as given.
    static QString _formatLogLine(const QDateTime& localTime, const QString& message);
    void _addLog(const QString& message);
    void clearLogs();

    // Tapping a row. `file` must be an entry of the list; tapping the selected row changes nothing.
    void selectFile(const QueuedFilePtr& file);
    void _removeFile(QueuedFilePtr file); // by value: callers may pass an entry of the list itself
    void _clearFiles();
    void toggleLog();
    void setDragging(bool dragging);

    // The add-file and add-folder buttons: a cancelled chooser writes nothing; an error, the intake's
    // own included, is logged behind "选择文件出错: " / "选择文件夹出错: ".
    QCoro::Task<> _pickFiles();
    QCoro::Task<> _pickFolder();
    // A drop: starts the intake and returns. Nothing guards this road: an error ends the intake without
    // a summary or a log line, and it stops here instead of reaching the event loop.
    void dropPaths(const QStringList& paths);

    // Sorts the paths into PDF files, folders (searched at any depth) and the rest, appends new PDF files
    // up to the maximum and logs the summary. Errors of the file system reach the caller. `paths` is read
    // while the intake runs: it must outlive the task.
    QCoro::Task<> _processIncomingFiles(const QStringList& paths);
    // The folder's PDF files; a listing failure is logged and ends the search with what was found.
    QCoro::Task<QStringList> _findPdfFilesInDirectory(const QString& path);

    // The start button. An empty list only logs "错误: 没有文件". Otherwise the run holds _isPrinting from
    // its start line to its end, on every path; an engine failure is logged and then passed on.
    QCoro::Task<> _startPrinting();
    // One batch to the printer or, in preview mode, to a new file in the temporary folder that is then
    // opened. Every outcome is logged; nothing is thrown.
    QCoro::Task<> _printPdfData(const QByteArray& document, const QString& name);

signals:
    void changed();
    // A drop's intake has ended, with or without an error.
    void dropHandled();

private:
    QCoro::Task<> _dropIntake(QStringList* paths);

    Facilities _facilities;
    QList<QueuedFilePtr> _files;
    QStringList _logs;
    PdfProcessingService _pdfService;
    std::unique_ptr<BatchOutput> _output;
    bool _isPrinting = false;
    bool _isDragging = false;
    bool _showLog = false;
    QueuedFilePtr _selectedFile;
    quint64 _logGeneration = 0;
};

} // namespace tessavo
