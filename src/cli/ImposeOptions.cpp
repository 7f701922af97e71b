#include "ImposeOptions.h"

#include "intake/FileCopies.h"
#include "log/VisibleText.h"

namespace tessavo {

namespace {

const char helpTextValue[] =
    "Usage: tessavo-impose [-o DIR] [-n N] [--copies N] [--skip-unreadable] [SHEET OPTIONS] PATH...\n"
    "  or:  tessavo-impose --print [--printer NAME] [--reprint] [-n N] [--copies N]\n"
    "                      [--skip-unreadable] [SHEET OPTIONS] PATH...\n"
    "  or:  tessavo-impose --list [--skip-unreadable] [--multi-page=each] PATH...\n"
    "  or:  tessavo-impose --history\n"
    "  or:  tessavo-impose --new-history\n"
    "Lays the single-page invoices among PATHs (PDF, OFD, photos and scans) onto A4 sheets, two\n"
    "small ones to a sheet, and writes the sheets as DIR/batch_1.pdf, DIR/batch_2.pdf, ...\n"
    "\n"
    "  PATH               an invoice file, or a folder searched at any depth for files ending in\n"
    "                     .pdf .ofd .jpg .jpeg .png .bmp .tif .tiff .webp (any case)\n"
    "  -o DIR             output folder, created if missing (default: the working directory)\n"
    "  -n N               sheets per batch, 1 or more (default: batch_page_limit of config.yaml)\n"
    "  --copies N         print N copies (1 to 9) of every invoice, placed next to each other like\n"
    "                     separate invoices (default: 1)\n"
    "  --skip-unreadable  check every file first and leave out those that cannot be read, with a\n"
    "                     line naming them, instead of ending the run at the first such file\n"
    "  --print            send each batch to the default printer instead, 5 seconds apart, and\n"
    "                     record each batch's outcome in the print history the window keeps;\n"
    "                     invoices printed before (the same content or invoice number) are left\n"
    "                     out, each with a line naming it\n"
    "  --printer NAME     with --print: send the batches to the printer (queue) NAME\n"
    "  --reprint          with --print: print invoices printed before as well\n"
    "  --summary FILE     also write the summary of the invoices placed (number, date, kind, seller,\n"
    "                     amount, tax, total with tax, and the totals) to FILE: a CSV file (UTF-8)\n"
    "                     when its name ends in .csv, else an Excel workbook (.xlsx); the log ends\n"
    "                     with the line \"合计: N 张发票，¥X\"\n"
    "  --list             place nothing: print the invoices a run would place, one line per invoice\n"
    "                     page, tab-separated, after the header line\n"
    "                     file page kind number date seller buyer amount tax total\n"
    "                     (the date as YYYY-MM-DD, amounts with two decimals, empty where unknown);\n"
    "                     duplicates and multi-page files are left out as in a run\n"
    "  --history          print the print history, newest first, one invoice a line, the fields\n"
    "                     separated by tabs: time (UTC), outcome (printed, failed, preview,\n"
    "                     unknown), printer, batch name, file path, SHA-256, page width and height\n"
    "                     in points (to 0.01), invoice number\n"
    "  --new-history      when the print history is damaged: rename it\n"
    "                     (history.sqlite.damaged-DATE-TIME, kept as it was) and start a new one\n"
    "  --help             show this text\n"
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
    "  --pack              pack small invoices (tickets, receipts) at their true size, as many to a\n"
    "                      sheet as fit; larger ones are placed as without it\n"
    "  --multi-page=each   place every page of a multi-page PDF as an invoice of its own, in order\n"
    "  --multi-page=skip   skip multi-page PDFs (the default)\n"
    "  --margin=MM         keep MM millimetres (0.5 to 30) free at every edge of the sheets\n"
    "  --margin=printer    keep free the edges that the printer cannot print on (as the print system\n"
    "                      reports them for --printer NAME, else for the default printer)\n"
    "  --margin=none       use the whole sheet (the default)\n"
    "\n"
    "Prints each written path on standard output and the log on standard error.\n"
    "With --print, the printer is asked first: one that does not exist or cannot take jobs ends the\n"
    "run before any sheet is made.\n"
    "The batches take their names only once all of them are built: a run that fails leaves the folder\n"
    "as it was. A run that succeeds removes the batch_N.pdf files of earlier runs numbered beyond its\n"
    "own last. batch_N.pdf files in the output folder are never taken as input, and a batch name taken\n"
    "by a link or a folder stops the run before it starts.\n"
    "A print history that cannot be used is named on standard error once; the run prints on, tries\n"
    "the history again for each batch, and names the batches it could not record before its end line.\n"
    "Exit status: 0 done (with --print, also when every invoice had been printed before), 1 no\n"
    "invoice file was found, the files could not be imposed or written, the printer cannot take\n"
    "jobs (or the history could not be read), 2 usage error, 3 (--print) the run completed but some\n"
    "batch did not print, or may not have (its end is unknown); its failure line says which.\n";

bool isOption(const QString& arg, const char* name) {
    return arg == QLatin1String(name);
}

} // namespace

const char* ImposeOptions::helpText() {
    return helpTextValue;
}

QString ImposeOptions::usageLine(const QString& problem) {
    return QStringLiteral("tessavo-impose: 用法错误: ") + visibleText(problem) +
           QStringLiteral("。请运行 tessavo-impose --help 查看用法");
}

QString ImposeOptions::parse(const QStringList& args, ImposeOptions& options) {
    bool onlyPaths = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (onlyPaths || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            options.paths.append(arg);
        } else if (isOption(arg, "--")) {
            onlyPaths = true;
        } else if (isOption(arg, "--help") || isOption(arg, "-h")) {
            options.help = true;
        } else if (isOption(arg, "--print")) {
            options.print = true;
        } else if (isOption(arg, "--reprint")) {
            options.reprint = true;
        } else if (isOption(arg, "--skip-unreadable")) {
            options.skipUnreadable = true;
        } else if (isOption(arg, "--list")) {
            options.list = true;
        } else if (isOption(arg, "--history")) {
            options.history = true;
        } else if (isOption(arg, "--new-history")) {
            options.newHistory = true;
        } else if (isOption(arg, "--vector")) {
            options.sheets.mode = SheetMode::Vector;
        } else if (isOption(arg, "--cut-lines")) {
            options.sheets.cutLines = true;
        } else if (isOption(arg, "--turn")) {
            options.sheets.turnPages = true;
        } else if (isOption(arg, "--pack")) {
            options.sheets.pack = true;
        } else if (arg.startsWith(QLatin1String("--multi-page="))) {
            const QString value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            if (value == QLatin1String("each"))
                options.sheets.multiPage = MultiPageMode::EachPageAnInvoice;
            else if (value == QLatin1String("skip"))
                options.sheets.multiPage = MultiPageMode::Skip;
            else
                return QStringLiteral("--multi-page 只能是 each 或 skip，不能是 '%1'").arg(value);
        } else if (arg.startsWith(QLatin1String("--margin="))) {
            const QString value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            const std::optional<SheetMargin> margin = SheetMargin::fromText(value);
            if (!margin)
                return QStringLiteral("--margin 只能是 none、printer 或 0.5 到 30 之间的毫米数，不能是 '%1'").arg(value);
            options.sheets.margin = *margin;
        } else if (isOption(arg, "--copies") || arg.startsWith(QLatin1String("--copies="))) {
            const bool joined = arg.contains(QLatin1Char('='));
            if (!joined && i + 1 >= args.size())
                return QStringLiteral("--copies 后面缺少份数");
            const QString value = joined ? arg.mid(arg.indexOf(QLatin1Char('=')) + 1) : args[++i];
            const std::optional<int> copies = FileCopies::fromText(value);
            if (!copies)
                return QStringLiteral("--copies 需要 1 到 9 之间的整数，不能是 '%1'").arg(value);
            options.copies = *copies;
        } else if (isOption(arg, "-o") || isOption(arg, "-n") || isOption(arg, "--printer") ||
                   isOption(arg, "--summary")) {
            if (i + 1 >= args.size())
                return arg + QStringLiteral(" 后面缺少值");
            const QString value = args[++i];
            if (isOption(arg, "-o")) {
                options.outputDir = value;
                options.outputDirGiven = true;
            } else if (isOption(arg, "--summary")) {
                if (value.isEmpty())
                    return QStringLiteral("--summary 需要文件名");
                options.summaryPath = value;
            } else if (isOption(arg, "--printer")) {
                if (value.isEmpty())
                    return QStringLiteral("--printer 需要打印机的名称");
                options.printer = value;
            } else {
                bool ok = false;
                const qint64 n = value.toLongLong(&ok);
                if (!ok || n < 1)
                    return QStringLiteral("-n 需要 1 或更大的整数，不能是 '%1'").arg(value);
                options.batchSize = n;
            }
        } else {
            return QStringLiteral("未知的选项 '%1'").arg(arg);
        }
    }
    if (options.history || options.newHistory) {
        if (!options.paths.isEmpty() || options.print || options.outputDirGiven || options.batchSize ||
            options.copies != 1 || options.reprint || options.skipUnreadable || options.list ||
            !options.summaryPath.isEmpty() ||
            (options.history && options.newHistory))
            return options.history ? QStringLiteral("--history 不接受 PATH 和其他选项")
                                   : QStringLiteral("--new-history 不接受 PATH 和其他选项");
        return {};
    }
    if (!options.help && options.paths.isEmpty())
        return QStringLiteral("没有给出 PATH");
    if (!options.printer.isEmpty() && !options.print)
        return QStringLiteral("--printer 只能与 --print 一起使用");
    if (options.reprint && !options.print)
        return QStringLiteral("--reprint 只能与 --print 一起使用");
    if (options.list && (options.print || options.outputDirGiven || options.batchSize ||
                         !options.summaryPath.isEmpty()))
        return QStringLiteral("--list 只列出发票，不能与 --print、-o、-n 或 --summary 一起使用");
    if (options.print && options.outputDirGiven)
        return QStringLiteral("-o 不能与 --print 一起使用：打印时不写文件");
    return {};
}

} // namespace tessavo
