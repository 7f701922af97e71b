// tessavo-impose: the imposition engine without a window, for scripts, servers and benchmarks.
//
// With --print, the batches go to the default printer (or --printer's) through the same run and output
// step as the window's print run, and the run is recorded in the same print history.
// TESSAVO_TEST_BATCH_PAUSE_MS, when set to a whole number, replaces the 5-second pause between batches: for
// the tests only, which would otherwise wait 5 seconds per batch.

#include "DefaultPrintService.h"
#include "async/BlockingWait.h"
#include "config/ConfigService.h"
#include "engine/PdfProcessingService.h"
#include "errors/AppError.h"
#include "errors/HistoryError.h"
#include "history/HistoryExport.h"
#include "history/HistoryStore.h"
#include "history/RunHistory.h"
#include "intake/FileIntake.h"
#include "log/LogLine.h"
#include "log/VisibleText.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "printing/BatchFolder.h"
#include "printing/BatchOutput.h"
#include "printing/ChangedFileRecheck.h"
#include "printing/PrintRun.h"
#include "workers/PdfWorkerPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

using namespace tessavo;

namespace {

const char usageText[] =
    "Usage: tessavo-impose [-o DIR] [-n N] [SHEET OPTIONS] PATH...\n"
    "  or:  tessavo-impose --print [--printer NAME] [-n N] [SHEET OPTIONS] PATH...\n"
    "  or:  tessavo-impose --history\n"
    "  or:  tessavo-impose --new-history\n"
    "Lays the single-page PDF invoices among PATHs onto A4 sheets, two small ones to a sheet,\n"
    "and writes the sheets as DIR/batch_1.pdf, DIR/batch_2.pdf, ...\n"
    "\n"
    "  PATH            a PDF file, or a folder searched at any depth for files ending in .pdf\n"
    "  -o DIR          output folder, created if missing (default: the working directory)\n"
    "  -n N            sheets per batch, 1 or more (default: batch_page_limit of config.yaml)\n"
    "  --print         send each batch to the default printer instead, 5 seconds apart, and\n"
    "                  record each batch's outcome in the print history the window keeps\n"
    "  --printer NAME  with --print: send the batches to the printer (queue) NAME\n"
    "  --history       print the print history, newest first, one invoice a line, the fields\n"
    "                  separated by tabs: time (UTC), outcome (printed, failed, preview, unknown),\n"
    "                  printer, batch name, file path, SHA-256, page width and height in points,\n"
    "                  invoice number\n"
    "  --new-history   when the print history is damaged: rename it (history.sqlite.damaged-DATE-TIME,\n"
    "                  kept as it was) and start a new one\n"
    "  --help          show this text\n"
    "\n"
    "A file whose content or invoice number repeats one taken before is skipped with a line saying so.\n"
    "\n"
    "Sheet options, all off by default:\n"
    "  --vector            place each invoice page as it is (vectors: sharper print, smaller files)\n"
    "                      instead of as a picture rendered at twice its size; a page that cannot be\n"
    "                      read that way is placed as the picture, and the log says so\n"
    "  --cut-lines         a light-grey dashed line between the two invoices of a sheet\n"
    "  --turn              turn an invoice by 90 degrees when that prints it larger (tall receipts,\n"
    "                      landscape A4 invoices)\n"
    "  --multi-page=each   place every page of a multi-page PDF as an invoice of its own, in order\n"
    "  --multi-page=skip   skip multi-page PDFs (the default)\n"
    "  --margin=MM         keep MM millimetres (0.5 to 30) free at every edge of the sheets\n"
    "  --margin=printer    keep free the edges that the printer cannot print on (as the print system\n"
    "                      reports them for --printer NAME, else for the default printer)\n"
    "  --margin=none       use the whole sheet (the default)\n"
    "\n"
    "Prints each written path on standard output and the log on standard error.\n"
    "The batches take their names only once all of them are built: a run that fails leaves the folder\n"
    "as it was. A run that succeeds removes the batch_N.pdf files of earlier runs numbered beyond its\n"
    "own last. batch_N.pdf files in the output folder are never taken as input, and a batch name taken\n"
    "by a link or a folder stops the run before it starts.\n"
    "A print history that cannot be used is named on standard error once; the run prints on, tries\n"
    "the history again for each batch, and names the batches it could not record before its end line.\n"
    "Exit status: 0 done, 1 the files could not be imposed or written (or the history read), 2 usage\n"
    "error, 3 (--print) the run completed but some batch did not print, or may not have (its end is\n"
    "unknown); its failure line says which.\n";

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

int usageError(const QString& problem) {
    writeConsoleLine(stderr, QStringLiteral("tessavo-impose: ") + visibleText(problem));
    std::fputs(usageText, stderr);
    return 2;
}

struct Options {
    QString outputDir = QStringLiteral(".");
    bool outputDirGiven = false;
    std::optional<qint64> batchSize;
    QStringList paths;
    bool help = false;
    bool print = false;
    QString printer; // empty: the default printer
    bool history = false;
    bool newHistory = false;
    SheetOptions sheets;
};

// Returns an error text, or an empty string when the arguments are fine.
QString parseArguments(const QStringList& args, Options& options) {
    bool onlyPaths = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (onlyPaths || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            options.paths.append(arg);
        } else if (arg == QLatin1String("--")) {
            onlyPaths = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
        } else if (arg == QLatin1String("--print")) {
            options.print = true;
        } else if (arg == QLatin1String("--history")) {
            options.history = true;
        } else if (arg == QLatin1String("--new-history")) {
            options.newHistory = true;
        } else if (arg == QLatin1String("--vector")) {
            options.sheets.mode = SheetMode::Vector;
        } else if (arg == QLatin1String("--cut-lines")) {
            options.sheets.cutLines = true;
        } else if (arg == QLatin1String("--turn")) {
            options.sheets.turnPages = true;
        } else if (arg.startsWith(QLatin1String("--multi-page="))) {
            const QString value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            if (value == QLatin1String("each"))
                options.sheets.multiPage = MultiPageMode::EachPageAnInvoice;
            else if (value == QLatin1String("skip"))
                options.sheets.multiPage = MultiPageMode::Skip;
            else
                return QStringLiteral("--multi-page needs each or skip, not '%1'").arg(value);
        } else if (arg.startsWith(QLatin1String("--margin="))) {
            const QString value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            const std::optional<SheetMargin> margin = SheetMargin::fromText(value);
            if (!margin)
                return QStringLiteral("--margin needs none, printer or millimetres from 0.5 to 30, not '%1'")
                    .arg(value);
            options.sheets.margin = *margin;
        } else if (arg == QLatin1String("-o") || arg == QLatin1String("-n") ||
                   arg == QLatin1String("--printer")) {
            if (i + 1 >= args.size())
                return arg + QStringLiteral(" needs a value");
            const QString value = args[++i];
            if (arg == QLatin1String("-o")) {
                options.outputDir = value;
                options.outputDirGiven = true;
            } else if (arg == QLatin1String("--printer")) {
                if (value.isEmpty())
                    return QStringLiteral("--printer needs a printer's name");
                options.printer = value;
            } else {
                bool ok = false;
                const qint64 n = value.toLongLong(&ok);
                if (!ok || n < 1)
                    return QStringLiteral("-n needs a whole number of 1 or more, not '%1'").arg(value);
                options.batchSize = n;
            }
        } else {
            return QStringLiteral("unknown option '%1'").arg(arg);
        }
    }
    if (options.history || options.newHistory) {
        if (!options.paths.isEmpty() || options.print || options.outputDirGiven || options.batchSize ||
            (options.history && options.newHistory))
            return options.history ? QStringLiteral("--history takes no PATH and no other option")
                                   : QStringLiteral("--new-history takes no PATH and no other option");
        return {};
    }
    if (!options.help && options.paths.isEmpty())
        return QStringLiteral("no PATH given");
    if (!options.printer.isEmpty() && !options.print)
        return QStringLiteral("--printer needs --print");
    if (options.print && options.outputDirGiven)
        return QStringLiteral("-o has no use with --print: nothing is written");
    return {};
}

// Files and folders through the window's intake, without its limit and its summary: folders at any
// depth, names ending in .pdf in any case, each file once however its path is spelled, in the order
// given; a file with the content or the invoice number of one taken before is skipped.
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

std::chrono::milliseconds batchPause() {
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("TESSAVO_TEST_BATCH_PAUSE_MS").toLongLong(&ok);
    return ok && ms >= 0 ? std::chrono::milliseconds(ms) : PrintRun::defaultPause;
}

// Exit status 0 when every batch printed, 3 when some did not or may not have, 1 when the engine failed (the
// run has logged why).
int printBatches(const QList<QueuedFilePtr>& files, qint64 batchSize, const QString& printer,
                 const SheetOptions& sheets, const std::shared_ptr<PdfWorkerPool>& pdfWorkers) {
    const PdfProcessingService engine(*pdfWorkers);
    // Print mode only: no launcher and no temporary folder are ever asked for.
    const BatchOutput output(
        makeDefaultPrintService(pdfWorkers), nullptr, {}, [] { return false; }, {},
        [printer] { return printer; });
    const PrintRun run(batchPause());
    const LogCallback log = logLine;
    HistoryStore store(HistoryStore::defaultPath());
    RunHistory history(store, [](const QString& text) { logLine(RunHistory::problemLine(text)); });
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
    QCoreApplication::setOrganizationName(QStringLiteral("Tessavo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessavo"));

    Options options;
    const QString problem = parseArguments(commandLineArguments(argc, argv), options);
    if (options.help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (!problem.isEmpty())
        return usageError(problem);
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
        pdfWorkers->start();
        if (options.print)
            return printBatches(collectFiles(options.paths, nullptr, *pdfWorkers), batchSize, options.printer,
                                options.sheets, pdfWorkers);

        BatchFolder output(options.outputDir);
        output.prepare();
        const QList<QueuedFilePtr> files = collectFiles(options.paths, &output, *pdfWorkers);
        const PdfProcessingService service(*pdfWorkers);
        const LogCallback onLog = logLine;
        SheetOptions sheets = options.sheets;
        if (sheets.margin.kind == SheetMargin::Kind::Printer) {
            const BatchOutput printerOutput(
                makeDefaultPrintService(pdfWorkers), nullptr, {}, [] { return false; }, {},
                [printer = options.printer] { return printer; });
            sheets.printerMargins = blockingWait(printerOutput.printerMargins(onLog));
        }
        const PdfProcessingService::BatchCallback onBatch =
            [&output](const QByteArray& batch, qsizetype, const QList<PdfProcessingService::PlacedFile>&) {
                output.add(batch);
            };
        // Without the print history: a changed file is left out only when it now repeats another.
        const ChangedFileRecheck recheck(files, nullptr, onLog);
        blockingWait(service.batchProcessFiles(files, batchSize, onLog, onBatch, sheets, recheck.check()));
        for (const QString& path : output.commit())
            writeConsoleLine(stdout, path);
    } catch (...) {
        // A file's path is part of most errors here.
        writeConsoleLine(stderr, visibleText(errorText(std::current_exception())));
        return 1;
    }
    return 0;
}
