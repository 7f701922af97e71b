#pragma once

#include "geometry/SheetOptions.h"
#include "printing/BatchOutput.h"
#include "printing/PrintRun.h"

#include <QDateTime>
#include <QHash>

#include <chrono>
#include <functional>
#include <memory>

namespace tessavo {

class FileChooser;
class HistoryStore;
class PdfWorkerPool;
class PrintService;
class UrlLauncher;

// What the home screen works with, all of it set by the application's composition root (main). A test
// sets what its steps use: the chooser for the pickers, maxFileCount for the intake, and the rest for a
// print run.
struct HomeFacilities {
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
    // Where the list is kept between sessions: read once at the start, written after each change.
    // Either empty: the list starts empty and is not kept.
    std::function<QStringList()> savedList{};
    std::function<void(const QStringList&)> saveList{};
    // The copies of the listed files printed more than once, by path, kept beside the list. Either
    // empty: every file restored prints once.
    std::function<QHash<QString, int>()> savedCopies{};
    std::function<void(const QHash<QString, int>&)> saveCopies{};
};

} // namespace tessavo
