// tessavo-impose: the imposition engine without a window, for scripts, servers and benchmarks.
//
// With --print, the batches go to the default printer (or --printer's) through the same run and output
// step as the window's print run, and the run is recorded in the same print history.
// TESSAVO_TEST_BATCH_PAUSE_MS, when set to a whole number, replaces the 5-second pause between batches: for
// the tests only, which would otherwise wait 5 seconds per batch.

#include "DefaultPrintService.h"
#include "ImposeOptions.h"
#include "InvoiceList.h"
#include "SummaryExport.h"
#include "app/AppDefaults.h"
#include "async/BlockingWait.h"
#include "config/ConfigService.h"
#include "imposition/PdfProcessingService.h"
#include "protocol/AppError.h"
#include "errors/HistoryError.h"
#include "history/HistoryExport.h"
#include "history/HistoryRecords.h"
#include "history/HistoryStore.h"
#include "history/RunHistory.h"
#include "intake/FileCheck.h"
#include "intake/FileCopies.h"
#include "intake/FileIntake.h"
#include "invoices/InvoiceSummary.h"
#include "log/LogLine.h"
#include "log/VisibleText.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "printing/BatchFolder.h"
#include "printing/BatchOutput.h"
#include "printing/ChangedFileRecheck.h"
#include "printing/PrintRun.h"
#include "protocol/NativePath.h"
#include "protocol/PdfError.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QSet>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

using namespace tessavo;

namespace {

void logLine(const QString& message) {
    writeConsoleLine(stderr, formatLogLine(QDateTime::currentDateTime(), message));
}

// The arguments as the system gave them: on Linux a file name may be any bytes, which Qt's own
// decoding would turn into U+FFFD.
QStringList commandLineArguments(int argc, char** argv) {
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments();
#else
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(NativePath::fromBytes(QByteArray(argv[i])));
    return args;
#endif
}

// Every path must name a file or a folder; each that does not is named on standard error.
bool checkPaths(const QStringList& paths) {
    bool ok = true;
    for (const QString& path : paths) {
        const FileSystem::Kind kind = FileSystem::kindOfNow(path);
        if (kind == FileSystem::Kind::Missing)
            writeConsoleLine(stderr,
                             QStringLiteral("tessavo-impose: '%1' does not exist").arg(visibleText(path)));
        else if (kind == FileSystem::Kind::Other)
            writeConsoleLine(
                stderr,
                QStringLiteral("tessavo-impose: '%1' is not a file or a folder").arg(visibleText(path)));
        ok = ok && (kind == FileSystem::Kind::File || kind == FileSystem::Kind::Folder);
    }
    return ok;
}

// Files and folders through the window's intake, without its limit and its summary: folders at any
// depth, names with an invoice ending (.pdf, .ofd, pictures) in any case, each file once however its
// path is spelled, in the order given; a file with the content or the invoice number of one taken
// before is skipped.
QList<QueuedFilePtr> collectFiles(const QStringList& paths, const BatchFolder* output,
                                  PdfWorkerPool& pdfWorkers) {
    QList<QueuedFilePtr> files;
    FileIntake::Rules rules;
    rules.sameFileOnce = true;
    rules.identifyWith = &pdfWorkers;
    if (output)
        rules.excluded = [output](const QString& path) { return output->isOwnOutput(path); };
    FileIntake intake(files, std::move(rules), logLine);
    blockingWait(intake.take(paths));
    return files;
}

// Whether the history's file is damaged, which only --new-history mends.
bool historyIsDamaged(HistoryStore& store) {
    try {
        blockingWait(store.checkIntegrity());
    } catch (const HistoryError& e) {
        return e.isDamaged();
    } catch (...) {
    }
    return false;
}

const char damagedHint[] = "打印历史文件已损坏: 运行 tessavo-impose --new-history 可把它改名保留并新建一个";

// The history's trouble is named once for the whole run, whichever step meets it first.
void reportHistoryProblem(const QString& errorText) {
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    logLine(RunHistory::problemLine(errorText));
}

// What the window's check would find for each file: its page sizes, or why it cannot be read, and with
// vector sheets whether page 1 can be placed as vectors. All files are asked at once; the workers share
// the work.
QList<FileMeasurement> measureAll(const QList<QueuedFilePtr>& files, PdfWorkerPool& pool,
                                  const SheetOptions& sheets) {
    QList<QFuture<PdfWorkerReply>> replies;
    for (const QueuedFilePtr& file : files)
        replies.append(pool.submit(PdfWorkerRequest::pageSizes(file->path())));
    QList<FileMeasurement> measured(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        measured[i].done = true;
        try {
            measured[i].pageSizes = blockingWait(replies[i]).pageSizes;
        } catch (...) {
            measured[i].error = errorText(std::current_exception());
        }
    }
    if (sheets.mode != SheetMode::Vector)
        return measured;
    QHash<qsizetype, QFuture<PdfWorkerReply>> vectorReplies;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (measured[i].error.isEmpty() && !measured[i].pageSizes.isEmpty())
            vectorReplies.insert(i, pool.submit(PdfWorkerRequest::vector(files[i]->path(), 0)));
    }
    for (auto it = vectorReplies.cbegin(); it != vectorReplies.cend(); ++it) {
        try {
            blockingWait(it.value());
        } catch (const PdfError& e) {
            // A page qpdf merely cannot read is placed as its render; one refused or over a limit cannot
            // be placed at all.
            if (e.isFinal())
                measured[it.key()].vectorError = e.text();
        } catch (...) {
        }
    }
    return measured;
}

// Takes the files that cannot be read off `files`, with the line the window logs when the user removes
// them before a run.
void removeUnreadable(QList<QueuedFilePtr>& files, PdfWorkerPool& pool, const SheetOptions& sheets) {
    const QList<FileMeasurement> measured = measureAll(files, pool, sheets);
    QList<QueuedFilePtr> kept;
    QStringList names;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (FileCheck::of(measured[i], files[i]->path(), sheets).verdict == FileCheck::Verdict::Unreadable)
            names.append(files[i]->displayName());
        else
            kept.append(files[i]);
    }
    if (names.isEmpty())
        return;
    files = kept;
    logLine(QStringLiteral("已删除 %1 个无法读取的文件: ").arg(names.size()) +
            names.join(QStringLiteral(", ")) + QStringLiteral(" (剩余: ") + QString::number(files.size()) +
            QLatin1Char(')'));
}

// Takes the files printed before (the same content or invoice number) off `files`, each with the line
// the window logs for "跳过已打印的". A history that cannot be read leaves the list as it is.
void skipPrintedBefore(QList<QueuedFilePtr>& files, HistoryStore& store, PdfWorkerPool& pool) {
    QStringList sha256s;
    QStringList numbers;
    for (const QueuedFilePtr& file : std::as_const(files)) {
        sha256s.append(file->sha256());
        numbers.append(file->invoiceNumber());
    }
    QHash<QString, QDateTime> bySha256;
    QHash<QString, QDateTime> byNumber;
    try {
        bySha256 = blockingWait(store.printedBefore(sha256s));
        byNumber = blockingWait(store.numbersPrintedBefore(numbers));
    } catch (...) {
        reportHistoryProblem(errorText(std::current_exception()));
        return;
    }
    QList<QueuedFilePtr> kept;
    for (const QueuedFilePtr& file : std::as_const(files)) {
        const InvoiceIdentity& identity = file->identity();
        const QDateTime byContent = identity.sha256.isEmpty() ? QDateTime() : bySha256.value(identity.sha256);
        const QDateTime byInvoice =
            identity.invoiceNumber.isEmpty() ? QDateTime() : byNumber.value(identity.invoiceNumber);
        // The later print is the one the user remembers.
        const QDateTime printedAt =
            byInvoice.isValid() && (!byContent.isValid() || byInvoice > byContent) ? byInvoice : byContent;
        if (!printedAt.isValid()) {
            kept.append(file);
            continue;
        }
        logLine(QStringLiteral("已跳过已打印的文件: ") + file->displayName() + QStringLiteral(" (") +
                printedLabel(printedAt) + QLatin1Char(')'));
        // Its page, placed by the intake, would hold the room of a page the run places.
        pool.reads().forget(file->path());
    }
    files = kept;
}

// An empty list ends the run: nothing was found, or nothing readable was left. With --skip-unreadable
// the files that cannot be read are taken off first.
bool keepReadable(QList<QueuedFilePtr>& files, const ImposeOptions& options, PdfWorkerPool& pool) {
    if (files.isEmpty()) {
        writeConsoleLine(stderr, QStringLiteral("tessavo-impose: 没有找到发票文件"));
        return false;
    }
    if (!options.skipUnreadable)
        return true;
    removeUnreadable(files, pool, options.sheets);
    if (files.isEmpty()) {
        writeConsoleLine(stderr, QStringLiteral("tessavo-impose: 没有可以读取的发票文件"));
        return false;
    }
    return true;
}

std::chrono::milliseconds batchPause() {
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("TESSAVO_TEST_BATCH_PAUSE_MS").toLongLong(&ok);
    return ok && ms >= 0 ? std::chrono::milliseconds(ms) : PrintRun::defaultPause;
}

// Exit status 0 when every batch printed, 3 when some did not or may not have, 1 when the engine failed (the
// run has logged why).
int printBatches(const QList<QueuedFilePtr>& files, qint64 batchSize, const QString& printer,
                 const SheetOptions& sheets, PdfWorkerPool& pdfWorkers,
                 const std::shared_ptr<PrintService>& printService, HistoryStore& store) {
    const PdfProcessingService engine(pdfWorkers);
    // Print mode only: no launcher and no temporary folder are ever asked for.
    const BatchOutput output(
        printService, nullptr, {}, [] { return false; }, {}, [printer] { return printer; });
    const PrintRun run(batchPause());
    const LogCallback log = logLine;
    RunHistory history(store, reportHistoryProblem);
    try {
        // No one to ask: a changed file whose new content was printed before is left out.
        const ChangedFileRecheck recheck(files, &store, log);
        const PrintRun::Result result = blockingWait(
            run.run(files, batchSize, engine, output, log, nullptr, sheets, &history, recheck.check()));
        if (history.isBroken() && historyIsDamaged(store))
            logLine(QString::fromUtf8(damagedHint));
        // A batch whose end is unknown may not have printed: not a success.
        return result.failed.isEmpty() && result.unknown.isEmpty() ? 0 : 3;
    } catch (...) {
        return 1;
    }
}

// Renames a damaged history and starts a new one; exit status 1 when the history is not damaged or
// cannot be renamed.
int startNewHistory() {
    HistoryStore store(HistoryStore::defaultPath());
    if (!historyIsDamaged(store)) {
        writeConsoleLine(stderr, QStringLiteral("tessavo-impose: the print history is not damaged; nothing "
                                                "was changed"));
        return 1;
    }
    try {
        const QString aside = blockingWait(store.moveAside());
        blockingWait(store.open());
        writeConsoleLine(stderr, QStringLiteral("已新建打印历史，损坏的旧文件保留为 ") + visibleText(aside));
    } catch (...) {
        writeConsoleLine(stderr, visibleText(errorText(std::current_exception())));
        return 1;
    }
    return 0;
}

// The whole history on standard output, newest first; exit status 1 when it cannot be read.
int printHistory() {
    try {
        HistoryStore store(HistoryStore::defaultPath());
        const QList<InvoiceRecord> records = blockingWait(store.invoices(InvoiceQuery{}));
        for (const InvoiceRecord& record : records)
            writeConsoleLine(stdout, visibleText(HistoryExport::textLine(record)));
    } catch (...) {
        writeConsoleLine(stderr, visibleText(errorText(std::current_exception())));
        HistoryStore store(HistoryStore::defaultPath());
        if (historyIsDamaged(store))
            writeConsoleLine(stderr, QString::fromUtf8(damagedHint));
        return 1;
    }
    return 0;
}

// Writes the summary of `invoices` to `path` and ends the log with its totals; false, after logging
// why, when the file cannot be written.
bool writeSummary(const QList<InvoiceFields>& invoices, const QString& path) {
    const InvoiceSummary summary(invoices);
    if (const std::optional<QString> problem = SummaryExport::write(summary, path)) {
        logLine(visibleText(*problem));
        return false;
    }
    logLine(summary.logLine());
    return true;
}

bool wantsPrint(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        // The printer's margins are read from the print service too.
        if (std::strcmp(argv[i], "--print") == 0 || std::strcmp(argv[i], "--margin=printer") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // No display and no platform plugin: the PDF workers render into plain images. Only the QPrinter print
    // path (builds without CUPS, such as Windows', where a GUI application needs no display) needs more.
    const std::unique_ptr<QCoreApplication> app = wantsPrint(argc, argv) && defaultPrintServiceNeedsGui()
                                                      ? std::make_unique<QGuiApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);

    // The window's names: the same print history in the user's data folder.
    QCoreApplication::setOrganizationName(AppDefaults::organizationName);
    QCoreApplication::setApplicationName(AppDefaults::applicationName);

    ImposeOptions options;
    const QString problem = ImposeOptions::parse(commandLineArguments(argc, argv), options);
    if (options.help) {
        std::fputs(ImposeOptions::helpText(), stdout);
        return 0;
    }
    if (!problem.isEmpty()) {
        writeConsoleLine(stderr, ImposeOptions::usageLine(problem));
        return 2;
    }
    if (options.history)
        return printHistory();
    if (options.newHistory)
        return startNewHistory();

    if (!checkPaths(options.paths))
        return 1;

    qint64 batchSize = 0;
    if (options.batchSize) {
        batchSize = *options.batchSize;
    } else {
        // The loader reports where it found config.yaml; that goes with the log, not with the paths.
        // Its errors are lines of its own making, their excerpts already shown safely.
        try {
            ConfigService::Sources sources;
            sources.console = [](const QString& line) { writeConsoleLine(stderr, line); };
            ConfigService config(sources);
            blockingWait(config.init());
            batchSize = config.batchPageLimit;
        } catch (...) {
            writeConsoleLine(stderr, errorText(std::current_exception()));
            return 1;
        }
    }

    try {

        // Every PDF is opened by these worker processes, one per core, and never by this one.
        const auto pdfWorkers = std::make_shared<PdfWorkerPool>();
        pdfWorkers->reads().setPlacing([sheets = options.sheets, list = options.list] {
            // A listing places nothing: the workers read the QR code off a render of the corner alone.
            return list ? PdfReadCache::Placing{PdfWorkerRequest::Placement::None, false}
                        : PdfProcessingService::placingFor(sheets);
        });
        // The intake places no more pages ahead of the sheets than a few batches hold: the others are
        // placed as the run reaches them, so that memory stays bounded by a batch however many files.
        if (!options.list)
            pdfWorkers->reads().setPageRoom(PdfReadCache::roomFor(batchSize));
        pdfWorkers->start();
        if (options.list) {
            QList<QueuedFilePtr> files = collectFiles(options.paths, nullptr, *pdfWorkers);
            if (!keepReadable(files, options, *pdfWorkers))
                return 1;
            return InvoiceList::print(files, *pdfWorkers, options.sheets, logLine) ? 0 : 1;
        }
        if (options.print) {
            // Asked before any file is read: a printer that cannot take the jobs would otherwise fail
            // each batch only once all of them are built.
            const std::shared_ptr<PrintService> printService = makeDefaultPrintService(pdfWorkers);
            const QString printerProblem = blockingWait(printService->printerProblem(options.printer));
            if (!printerProblem.isEmpty()) {
                writeConsoleLine(stderr, QStringLiteral("tessavo-impose: 打印机不能接收这次的批次: ") +
                                             visibleText(printerProblem));
                return 1;
            }
            QList<QueuedFilePtr> files = collectFiles(options.paths, nullptr, *pdfWorkers);
            if (!keepReadable(files, options, *pdfWorkers))
                return 1;
            HistoryStore store(HistoryStore::defaultPath());
            if (!options.reprint) {
                skipPrintedBefore(files, store, *pdfWorkers);
                if (files.isEmpty()) {
                    logLine(QStringLiteral(
                        "没有要打印的发票: 列表中的发票都已打印过（用 --reprint 可再次打印）"));
                    return 0;
                }
            }
            // The files handed to the printer, as the intake read them: each invoice once, whatever its
            // copies.
            QList<InvoiceFields> sent;
            for (const QueuedFilePtr& file : std::as_const(files))
                sent.append(file->identity().fields);
            // Copies after the checks: the printed-before lines name files, not copies.
            files = FileCopies::expand(files, [&options](const QueuedFilePtr&) { return options.copies; });
            const int status = printBatches(files, batchSize, options.printer, options.sheets, *pdfWorkers,
                                            printService, store);
            if (options.summaryPath.isEmpty() || status == 1)
                return status;
            return writeSummary(sent, options.summaryPath) ? status : 1;
        }

        BatchFolder output(options.outputDir);
        output.prepare();
        QList<QueuedFilePtr> files = collectFiles(options.paths, &output, *pdfWorkers);
        if (!keepReadable(files, options, *pdfWorkers))
            return 1;
        files = FileCopies::expand(files, [&options](const QueuedFilePtr&) { return options.copies; });
        const PdfProcessingService service(*pdfWorkers);
        const LogCallback onLog = logLine;
        SheetOptions sheets = options.sheets;
        if (sheets.margin.kind == SheetMargin::Kind::Printer) {
            const BatchOutput printerOutput(
                makeDefaultPrintService(pdfWorkers), nullptr, {}, [] { return false; }, {},
                [printer = options.printer] { return printer; });
            sheets.printerMargins = blockingWait(printerOutput.printerMargins(onLog));
        }
        // Each invoice once in the summary: a file's copies are the same invoices again, while each page
        // of a file placed page by page is an invoice of its own. Only a run that writes a summary keeps
        // them: they grow with every file.
        QList<InvoiceFields> placed;
        QSet<std::pair<const QueuedFile*, int>> summarised;
        const bool summarise = !options.summaryPath.isEmpty();
        const PdfProcessingService::BatchCallback onBatch =
            [&output, &placed, &summarised, summarise](const QByteArray& batch, qsizetype,
                                                       const QList<PdfProcessingService::PlacedFile>& onSheets) {
                output.add(batch);
                if (!summarise)
                    return;
                for (const PdfProcessingService::PlacedFile& file : onSheets) {
                    if (const std::pair key(file.file.get(), file.page); !summarised.contains(key)) {
                        summarised.insert(key);
                        placed.append(file.identity.fields);
                    }
                }
            };
        // Without the print history: a changed file is left out only when it now repeats another.
        const ChangedFileRecheck recheck(files, nullptr, onLog);
        blockingWait(service.batchProcessFiles(files, batchSize, onLog, onBatch, sheets, recheck.check()));
        for (const QString& path : output.commit())
            writeConsoleLine(stdout, path);
        if (!options.summaryPath.isEmpty() && !writeSummary(placed, options.summaryPath))
            return 1;
    } catch (...) {
        // A file's path is part of most errors here.
        writeConsoleLine(stderr, visibleText(errorText(std::current_exception())));
        return 1;
    }
    return 0;
}
