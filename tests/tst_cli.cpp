/*
 * Runs the tessavo-impose executable as a child process and judges it from outside: by exit code,
 * standard output, standard error and the files it leaves. initTestCase() fills one shared folder
 * with input PDFs, and the tests that write batches there clear its out/ first, so no result
 * depends on an earlier run. Tests that need a special starting state build a temporary folder of
 * their own. runs() starts the process itself, the later tests go through impose(), and sheet
 * layouts are checked by reading the written batches back.
 */
#include "async/BlockingWait.h"
#include "history/HistoryStore.h"
#include "support/BatchReader.h"
#include "support/Headless.h"
#include "support/HostilePdf.h"
#include "support/TestPdf.h"

#include <QDir>
#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>

using namespace tessavo;
using namespace tessavo::testing;

// QTest runs the private slots in the order declared, after initTestCase(). A slot ending in _data
// is no test: it supplies the rows for the slot of the same name without the ending.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void runs_data();
    void runs();
    void outputFolder_data();
    void outputFolder();
    void pathsThatAreNotFilesStopTheRunFirst_data();
    void pathsThatAreNotFilesStopTheRunFirst();
    void fullDiskLeavesNothingHalfWritten();
    void nameThatIsNotUtf8();
    void sheetOptionsShapeTheSheets_data();
    void sheetOptionsShapeTheSheets();
    void marginsKeepTheSheetsOffTheEdges_data();
    void marginsKeepTheSheetsOffTheEdges();
    void packPutsTicketsTenToASheet();
    void helpNamesEverySheetOption();
    void namesWithControlCharactersStayOnTheirLine();
    void fileThatClaimsTooManyPagesStopsTheRun();
    void hiddenBatchesOfKilledRunsAreRemoved();
    void historyLinesShowControlCharacters();
    void damagedHistoryIsMovedAsideOnRequest();

private:
    // Shared by the tests that only need the standard inputs. They add nothing to it but out/, so
    // the inputs stay as initTestCase() wrote them.
    QTemporaryDir _dir;
};

void TestCli::initTestCase() {
    // A failure in initTestCase() keeps the other tests from running, so none of them has to check
    // the folder again.
    QVERIFY(_dir.isValid());
    // in/: a small invoice at the top, more in sub-subfolders, names in any case, a non-PDF and a
    // multi-page file.
    writeFile(_dir.filePath("in/a.pdf"), makePdf({{300, 400}}));
    writeFile(_dir.filePath("in/x/y/B.PDF"), makePdf({{600, 800}}));
    // 2 points wider than a.pdf: near enough in size to share a sheet with it, yet not the same
    // content.
    writeFile(_dir.filePath("in/x/c.Pdf"), makePdf({{302, 400}}));
    writeFile(_dir.filePath("in/x/m.pdf"), makePdf({{300, 400}, {300, 400}}));
    writeFile(_dir.filePath("in/notes.pdf.txt"), "not a pdf");
    writeFile(_dir.filePath("multi/m.pdf"), makePdf({{300, 400}, {300, 400}}));
    writeFile(_dir.filePath("bad/1.pdf"), makePdf({{600, 800}}));
    writeFile(_dir.filePath("bad/2.pdf"), "%PDF-1.4 garbage");
    // Two tall receipts: a pair sheet, each drawn larger when turned.
    writeFile(_dir.filePath("receipts/r1.pdf"), makePdf({{226.77, 708.66}}));
    // 226.77 x 708.66 points is 80 x 250 mm. The second receipt is a little wider, so the two
    // files differ.
    writeFile(_dir.filePath("receipts/r2.pdf"), makePdf({{228, 708.66}}));
    // Eleven 85 x 55 mm tickets and a VAT invoice, told apart by their widths.
    for (int i = 1; i <= 11; ++i)
        writeFile(_dir.filePath(QStringLiteral("tickets/t%1.pdf").arg(i, 2, 10, QLatin1Char('0'))),
                  makePdf({{240.0 + i, 156}}));
    writeFile(_dir.filePath("tickets/v.pdf"), makePdf({{595, 397}}));
    // Pages that PDFium measures at once and that qpdf would copy into the batch as they are.
    writeFile(_dir.filePath("hostile/form.pdf"), selfDrawingFormPdf());
    writeFile(_dir.filePath("hostile/cycle.pdf"), formCyclePdf());
    // 80 << 20 is 83,886,080 bytes, above the 64 MiB (67,108,864 bytes) that the expected message
    // in runs_data() names as the limit.
    writeFile(_dir.filePath("hostile/bomb.pdf"), inflatingResourcePdf(qint64(80) << 20));
    // The subfolder makes the search descend and still find nothing.
    QVERIFY(QDir().mkpath(_dir.filePath("empty/sub")));
}

void TestCli::runs_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Used twice in runs(): as the number of paths on standard output and as the number of files
    // in out/.
    QTest::addColumn<int>("batches");
    QTest::addColumn<int>("logLines"); // -1: not checked
    QTest::addColumn<QString>("stderrHas");

    // The same file twice, once through its folder: taken once.
    QTest::addRow("folder at any depth")
        << QStringList{"-o", "out", "-n", "1", "in", "in/a.pdf"} << 0 << 2 << 4 << "拼版: ";
    // The same two sheets as in the row above, a.pdf with c.Pdf and B.PDF alone, but without -n 1
    // they go into one batch.
    QTest::addRow("batch size from config.yaml")
        << QStringList{"-o", "out", "in"} << 0 << 1 << 4 << "直通: B.PDF";
    QTest::addRow("zero batches") << QStringList{"-o", "out", "multi"} << 0 << 0 << 1 << "跳过: m.pdf";
    // 1.pdf is readable and would fill a batch of its own at -n 1. The failure on 2.pdf must still
    // leave out/ without any batch.
    QTest::addRow("engine failure writes nothing")
        << QStringList{"-o", "out", "-n", "1", "bad"} << 1 << 0 << -1 << "PdfException";
    // A usage error is one line that says what is wrong and where to look, not the whole help.
    QTest::addRow("no path")
        << QStringList{"-o", "out"} << 2 << 0 << 0
        << "tessavo-impose: 用法错误: 没有给出 PATH。请运行 tessavo-impose --help 查看用法\n";
    QTest::addRow("bad batch size") << QStringList{"-n", "0", "in"} << 2 << 0 << 0
                                    << "-n 需要 1 或更大的整数，不能是 '0'。请运行 tessavo-impose --help";
    QTest::addRow("unknown option") << QStringList{"--fast", "in"} << 2 << 0 << 0
                                    << "未知的选项 '--fast'。请运行 tessavo-impose --help";
    // A folder without PDFs is no usage error: exit code 1, where the rows with wrong arguments
    // expect 2.
    QTest::addRow("empty folder") << QStringList{"-o", "out", "empty"} << 1 << 0 << 0
                                  << "tessavo-impose: 没有找到发票文件";
    // notes.pdf.txt exists but ends in .txt, so even a file named directly is passed over when it
    // isn't a PDF by name.
    QTest::addRow("no PDF among the paths") << QStringList{"-o", "out", "in/notes.pdf.txt", "empty"} << 1 << 0
                                            << 0 << "tessavo-impose: 没有找到发票文件";
    QTest::addRow("unreadable file left out when asked")
        << QStringList{"-o", "out", "-n", "1", "--skip-unreadable", "bad"} << 0 << 1 << 2
        << "已删除 1 个无法读取的文件: 2.pdf (剩余: 1)";
    // Measured by PDFium at once, refused when read as vectors: the check reads page 1 as the run would.
    QTest::addRow("page refused as vectors left out when asked")
        << QStringList{"-o", "out", "--vector", "--skip-unreadable", "hostile/cycle.pdf", "in/a.pdf"} << 0
        << 1 << -1 << "已删除 1 个无法读取的文件: cycle.pdf (剩余: 1)";
    QTest::addRow("nothing readable left") << QStringList{"-o", "out", "--skip-unreadable", "bad/2.pdf"} << 1
                                           << 0 << 1 << "tessavo-impose: 没有可以读取的发票文件";
    // Both pages measure 300 x 400, so they pair up with each other on a single sheet, just as two
    // separate files would.
    QTest::addRow("each page of a multi-page file") << QStringList{"-o", "out", "--multi-page=each", "multi"}
                                                    << 0 << 1 << 2 << "拼版: m.pdf 第 1 页 + m.pdf 第 2 页";
    QTest::addRow("multi-page files skipped when asked")
        << QStringList{"-o", "out", "--multi-page=skip", "multi"} << 0 << 0 << 1 << "跳过: m.pdf";
    // Vector sheets place nothing that could hang or exhaust whatever draws them: the run ends as on
    // any unreadable file, without trying the page as a render, and writes nothing. (Reading the forms'
    // page 1 text at intake already costs PDFium its memory limit, which the workers remember.)
    QTest::addRow("self-drawing form, vector sheets")
        << QStringList{"-o", "out", "--vector", "hostile/form.pdf"} << 1 << 0 << -1
        << ", path = 'hostile/form.pdf'";
    QTest::addRow("cycle of two forms, vector sheets")
        << QStringList{"-o", "out", "--vector", "hostile/cycle.pdf"} << 1 << 0 << -1
        << ", path = 'hostile/cycle.pdf'";
    QTest::addRow("stream that inflates to 80 MiB, vector sheets")
        << QStringList{"-o", "out", "--vector", "hostile/bomb.pdf"} << 1 << 0 << -1
        << "PdfException: a stream of the page inflates to more than 64 MiB, path = 'hostile/bomb.pdf'";
    QTest::addRow("unknown multi-page mode") << QStringList{"--multi-page=first", "in"} << 2 << 0 << 0
                                             << "--multi-page 只能是 each 或 skip，不能是 'first'";
    // 31 is just past the upper end of 30, and the message has to quote the value as it was typed.
    QTest::addRow("margin wider than allowed")
        << QStringList{"--margin=31", "in"} << 2 << 0 << 0
        << "--margin 只能是 none、printer 或 0.5 到 30 之间的毫米数，不能是 '31'";
    QTest::addRow("margin without a number")
        << QStringList{"--margin=", "in"} << 2 << 0 << 0 << "--margin 只能是 none、printer 或 0.5 到 30 之间的毫米数";
}

void TestCli::runs() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(int, batches);
    QFETCH(int, logLines);
    QFETCH(QString, stderrHas);

    // Files of the previous row would be counted as this row's batches. The result is ignored,
    // since several rows never create out/.
    QDir(_dir.filePath("out")).removeRecursively();
    QProcess process;
    // The arguments and the paths the tool prints are relative. They are resolved against this
    // folder here and again when the batches are opened below.
    process.setWorkingDirectory(_dir.path());
    QProcessEnvironment env = headlessEnvironment();
    process.setProcessEnvironment(env);
    // TESSAVO_IMPOSE is a macro that expands to a string literal holding the path of the
    // executable, as QStringLiteral requires.
    process.start(QStringLiteral(TESSAVO_IMPOSE), args);
    // Two minutes at most, so an input that hangs the tool fails its row instead of stalling the
    // whole suite.
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err));
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
    // The text reports a switch to bitmap. It may not show up in any row, so a vector sheet that
    // can't be made has to fail rather than turn into a rendered one.
    QVERIFY2(!err.contains(QStringLiteral("改用位图")), qPrintable(err));
    if (exitCode == 2)
        QVERIFY2(err.count(QLatin1Char('\n')) == 1 && !err.contains(QStringLiteral("Usage:")),
                 qPrintable(err));

    // For 2 batches this is out/batch_1.pdf, then out/batch_2.pdf. For 0 it is empty, and standard
    // output may then hold no path at all.
    QStringList expected;
    for (int i = 1; i <= batches; ++i)
        expected.append(QStringLiteral("out/batch_%1.pdf").arg(i));
    const QStringList printed = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(printed, expected);
    for (const QString& path : printed) {
        QFile file(_dir.filePath(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
    }
    // No other batch file, and none at all after a failure.
    const QStringList written = QDir(_dir.filePath("out")).entryList(QDir::Files);
    // A folder that was never created lists as empty, which satisfies the rows that stop early.
    // Hidden files aren't listed here; hiddenBatchesOfKilledRunsAreRemoved() deals with those.
    QCOMPARE(written.size(), batches);

    if (logLines >= 0) {
        // Counts only lines that start with a time in brackets, a space and some text, such as
        // "[14:32:05] x". Error lines that begin with "tessavo-impose:" don't count.
        static const QRegularExpression logFormat(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] \\S"));
        qsizetype count = 0;
        for (const QString& line : err.split(QLatin1Char('\n')))
            count += logFormat.match(line).hasMatch() ? 1 : 0;
        QCOMPARE(count, logLines);
    }
}

namespace {

// An exit code of -1 stands for a run that timed out or crashed. No test expects -1, so such a run
// fails at the first check of the code.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs tessavo-impose in `folder`; with a shell line, through sh -c with "$@" standing for the tool and
// its arguments. With `dataHome`, the print history is the one in that folder.
Outcome impose(const QString& folder, const QStringList& args, const QString& shellLine = {},
               const QString& dataHome = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = headlessEnvironment();
    // Without `dataHome` the variable stays as headlessEnvironment() left it.
    if (!dataHome.isEmpty())
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    process.setProcessEnvironment(env);
    // sh -c takes the first word after the line as $0, hence the extra "sh". Without it the tool's
    // path would become $0 and "$@" would start at its first argument.
    if (shellLine.isEmpty())
        process.start(QStringLiteral(TESSAVO_IMPOSE), args);
    else
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{"-c", shellLine, "sh", QStringLiteral(TESSAVO_IMPOSE)} + args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Every entry under `folder`, hidden ones too, as relative paths in sorted order; links shown as
// "name -> target".
QStringList entriesOf(const QString& folder) {
    QStringList entries;
    // QDir::System is what brings in broken links and FIFOs. Links to folders are listed but not
    // entered, because FollowSymlinks isn't set.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        QString entry = QDir(folder).relativeFilePath(info.filePath());
        // Only the last part of the target is kept, since the temporary folder has another path on
        // each run: a target ending in /victim.pdf shows as "-> victim.pdf".
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + info.symLinkTarget().section(QLatin1Char('/'), -1);
        entries.append(entry);
    }
    // QDirIterator promises no order. The sort goes by character code, so '.' comes before letters
    // and in/B.pdf before in/a.pdf; expected lists have to be written that way.
    entries.sort();
    return entries;
}

} // namespace

void TestCli::outputFolder_data() {
    QTest::addColumn<QStringList>("before"); // "name" a regular file, "name -> target" a link
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("after"); // entries of the run's folder
    QTest::addColumn<QString>("stderrHas");

    // in/ holds a.pdf (small), c.pdf (small) and B.pdf (large): two sheets.
    QTest::addRow("earlier batches beyond this run's are removed")
        << QStringList{"out/batch_2.pdf", "out/batch_3.pdf", "out/batch_9.pdf", "out/batch_x.pdf"}
        << QStringList{"-o", "out", "-n", "1", "in"} << 0
        << QStringList{"in",  "in/B.pdf",        "in/a.pdf",        "in/c.pdf",
                       "out", "out/batch_1.pdf", "out/batch_2.pdf", "out/batch_x.pdf"}
        << QString();
    // The run has to stop with the link still in place. outputFolder() also compares the content
    // of victim.pdf, which would show a write made through the link.
    QTest::addRow("a link named like a batch is neither followed nor replaced")
        << QStringList{"victim.pdf", "out/batch_1.pdf -> victim.pdf"} << QStringList{"-o", "out", "in"} << 1
        << QStringList{"in",        "in/B.pdf", "in/a.pdf",
                       "in/c.pdf",  "out",      "out/batch_1.pdf -> victim.pdf",
                       "victim.pdf"}
        << "not a regular file";
    // Two sheets fit into one batch without -n, so batch_2.pdf is a leftover name and not one this
    // run would write. It still stops the run, and batch_1.pdf must not appear.
    QTest::addRow("a folder named like a batch")
        << QStringList{"out/batch_2.pdf/keep"} << QStringList{"-o", "out", "in"} << 1
        << QStringList{"in",
                       "in/B.pdf",
                       "in/a.pdf",
                       "in/c.pdf",
                       "out",
                       "out/batch_2.pdf",
                       "out/batch_2.pdf/keep"}
        << "batch_2.pdf";
    // The second run in the same folder finds the first run's batches and leaves them out.
    QTest::addRow("the tool's own output is never its input")
        << QStringList{} << QStringList{"-n", "1", "."} << 0
        << QStringList{"batch_1.pdf", "batch_2.pdf", "in", "in/B.pdf", "in/a.pdf", "in/c.pdf"} << QString();
    // Taken three times, a.pdf would be paired with itself. The expected log line shows it left
    // over alone at the end, on the only sheet.
    QTest::addRow("two spellings of one file are one file")
        << QStringList{} << QStringList{"-o", "out", "-n", "1", "in/a.pdf", "in/./a.pdf", "in/../in/a.pdf"}
        << 0 << QStringList{"in", "in/B.pdf", "in/a.pdf", "in/c.pdf", "out", "out/batch_1.pdf"}
        << "收尾: a.pdf";
}

void TestCli::outputFolder() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, after);
    QFETCH(QString, stderrHas);

    // A new folder for each row, since the rows differ in what lies there before the run.
    QTemporaryDir dir;
    writeFile(dir.filePath("in/a.pdf"), makePdf({{300, 400}}));
    writeFile(dir.filePath("in/c.pdf"), makePdf({{302, 400}}));
    writeFile(dir.filePath("in/B.pdf"), makePdf({{600, 800}}));
    for (const QString& entry : before) {
        if (entry.contains(QLatin1String(" -> "))) {
            const QStringList parts = entry.split(QLatin1String(" -> "));
            // QFile::link() creates no folders, so the link's parent has to exist first.
            QDir().mkpath(QFileInfo(dir.filePath(parts[0])).path());
            // The target is made absolute, so the link resolves from inside out/ as well.
            QVERIFY(QFile::link(dir.filePath(parts[1]), dir.filePath(parts[0])));
        } else {
            writeFile(dir.filePath(entry), "earlier");
        }
    }
    // Empty when the row has no victim.pdf, which skips the content check at the end.
    const QByteArray victim =
        QFile::exists(dir.filePath("victim.pdf")) ? QByteArray("earlier") : QByteArray();

    Outcome run = impose(dir.path(), args);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
    // Only the row that searches the folder it writes to runs twice. The comparison of entries
    // below then judges what the second run left: still two batches from three inputs.
    if (args.contains(QStringLiteral("."))) {
        // Run again: the same batches, not the first run's imposed once more.
        run = impose(dir.path(), args);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
    }
    QCOMPARE(entriesOf(dir.path()), after);
    if (!victim.isEmpty()) {
        QFile file(dir.filePath("victim.pdf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), victim);
    }
}

void TestCli::pathsThatAreNotFilesStopTheRunFirst_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("named");
    QTest::addRow("missing") << QStringList{"-o", "out", "in", "typo.pdf"}
                             << QStringList{"'typo.pdf' does not exist"};
    // With --print, too, a wrong path has to end the run before it does anything.
    QTest::addRow("missing, printing")
        << QStringList{"--print", "typo.pdf"} << QStringList{"'typo.pdf' does not exist"};
    // Both wrong paths must be named by the same run, so the check can't stop at the first one.
    QTest::addRow("a device and a FIFO")
        << QStringList{"-o", "out", "/dev/null", "fifo.pdf", "in"}
        << QStringList{"'/dev/null' is not a file or a folder", "'fifo.pdf' is not a file or a folder"};
    QTest::addRow("a broken link") << QStringList{"-o", "out", "broken.pdf"}
                                   << QStringList{"'broken.pdf' does not exist"};
}

void TestCli::pathsThatAreNotFilesStopTheRunFirst() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, named);
    QTemporaryDir dir;
    writeFile(dir.filePath("in/a.pdf"), makePdf({{300, 400}}));
    // Opening a FIFO for reading waits for a writer, and none comes here. A tool that opened it to
    // find out what it is would run into the two-minute limit of impose().
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {dir.filePath("fifo.pdf")}), 0);
    // gone.pdf is never created, so the link exists but leads nowhere and is reported like a
    // missing path.
    QVERIFY(QFile::link(dir.filePath("gone.pdf"), dir.filePath("broken.pdf")));

    const Outcome run = impose(dir.path(), args);
    QVERIFY2(run.exitCode == 1, qPrintable(run.err));
    for (const QString& text : named)
        QVERIFY2(run.err.contains(text), qPrintable(run.err));
    // Nothing was done: no log line, no folder, nothing on standard output.
    QVERIFY2(!run.err.contains(QLatin1Char('[')), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // out/ must not even be created, although two of the rows also name the valid folder in/.
    QVERIFY(!QFileInfo::exists(dir.filePath("out")));
}

void TestCli::fullDiskLeavesNothingHalfWritten() {
    // A file size limit stands in for a full disk: the write fails part-way with the system's reason.
    QTemporaryDir dir;
    // The run has one valid page to write, so the size limit is the only thing that can go wrong.
    writeFile(dir.filePath("in/B.pdf"), makePdf({{600, 800}}));
    writeFile(dir.filePath("out/batch_1.pdf"), "earlier run");
    // Going over the limit raises SIGXFSZ, which would kill the tool. The empty trap ignores the
    // signal, and that carries over exec, so the write returns an error instead. The limit is 8
    // blocks, 4 KiB in the 512-byte units of a POSIX shell.
    const Outcome run =
        impose(dir.path(), {"-o", "out", "in"}, QStringLiteral("trap '' XFSZ; ulimit -f 8; exec \"$@\""));
    QVERIFY2(run.exitCode == 1, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("File too large")), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // The earlier run's batch is untouched and no partial file is left.
    QCOMPARE(entriesOf(dir.filePath("out")), QStringList{"batch_1.pdf"});
    // The name alone proves little, because a new batch would carry the same one. The content
    // shows that the old file was never replaced.
    QFile earlier(dir.filePath("out/batch_1.pdf"));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier run"));
}

void TestCli::nameThatIsNotUtf8() {
    // "caf\xE9.pdf" (Latin-1) is a valid Linux name but not valid UTF-8.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("in"));
    // Put together as bytes: a QString can't carry the lone E9 byte and give it back unchanged.
    const QByteArray name = QFile::encodeName(dir.filePath("in")) + "/caf\xE9.pdf";
    {
        const QByteArray pdf = makePdf({{300, 400}});
        // Written with fopen() because it takes the raw bytes of the name, where writeFile() is
        // given a QString elsewhere.
        FILE* file = std::fopen(name.constData(), "wb");
        QVERIFY(file);
        QCOMPARE(std::fwrite(pdf.constData(), 1, size_t(pdf.size()), file), size_t(pdf.size()));
        std::fclose(file);
    }
    // Found in a folder, and given directly (the shell passes the bytes).
    for (const QString& shellLine : {QStringLiteral("exec \"$@\" -o out in"),
                                     QStringLiteral("exec \"$@\" -o out \"$(printf 'in/caf\\351.pdf')\"")}) {
        QDir(dir.filePath("out")).removeRecursively();
        // The argument list is empty since the shell line already holds the arguments. In the
        // second line printf turns octal 351 (3 * 64 + 5 * 8 + 1 = 233, or E9) into the raw byte,
        // which a QStringList couldn't pass on.
        const Outcome run = impose(dir.path(), {}, shellLine);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("out/batch_1.pdf\n"));
        // Only the part before the odd byte is compared, so the test doesn't depend on how that
        // byte is shown.
        QVERIFY2(run.err.contains(QStringLiteral("收尾: caf")), qPrintable(run.err));
    }
    std::remove(name.constData()); // QTemporaryDir could not name it
}

// The three bool columns are what the sheet must show. A row with one flag also proves that the
// flag leaves the other two properties alone, and the last row that the flags work together.
void TestCli::sheetOptionsShapeTheSheets_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("vector");
    QTest::addColumn<bool>("cutLine");
    QTest::addColumn<bool>("turned");

    QTest::addRow("none") << QStringList{} << false << false << false;
    QTest::addRow("--vector") << QStringList{"--vector"} << true << false << false;
    QTest::addRow("--cut-lines") << QStringList{"--cut-lines"} << false << true << false;
    QTest::addRow("--turn") << QStringList{"--turn"} << false << false << true;
    QTest::addRow("all three") << QStringList{"--turn", "--vector", "--cut-lines"} << true << true << true;
}

void TestCli::sheetOptionsShapeTheSheets() {
    QFETCH(QStringList, flags);
    QFETCH(bool, vector);
    QFETCH(bool, cutLine);
    QFETCH(bool, turned);

    QDir(_dir.filePath("out")).removeRecursively();
    const Outcome outcome = impose(_dir.path(), QStringList{"-o", "out"} + flags + QStringList{"receipts"});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    // Both receipts must share one sheet, or the checks below would look at the wrong layout.
    QVERIFY2(outcome.err.contains(QStringLiteral("拼版: r1.pdf + r2.pdf")), qPrintable(outcome.err));
    QVERIFY(!outcome.err.contains(QStringLiteral("改用位图")));
    const ReadBatch batch = readBatch(readFile(_dir.filePath("out/batch_1.pdf")));
    QCOMPARE(batch.pages.size(), 1);
    const ReadPage& sheet = batch.pages[0];
    QCOMPARE(sheet.images.size(), 2);
    for (const PlacedImage& placed : sheet.images) {
        // With --vector the receipt has to be placed as a form, otherwise as an image.
        QCOMPARE(placed.form, vector);
        // A quarter turn shows in the cm: its first row no longer runs along x.
        QCOMPARE(placed.matrix.at(1) != 0, turned);
    }
    // The dash operator of PDF: 3 units on, 3 off, starting at 0. It serves as the mark of the cut
    // line, so it must be absent when the flag is.
    QCOMPARE(sheet.content.contains("[3 3] 0 d"), cutLine);
}

void TestCli::marginsKeepTheSheetsOffTheEdges_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<double>("margin"); // points

    QTest::addRow("no flag") << QStringList{} << 0.0;
    QTest::addRow("none") << QStringList{"--margin=none"} << 0.0;
    // 0 is accepted and means the same as none, although the numbers otherwise allowed start at
    // 0.5.
    QTest::addRow("0 mm") << QStringList{"--margin=0"} << 0.0;
    // Millimetres to points, at 72 points an inch of 25.4 mm: 10 mm is about 28.346 points.
    QTest::addRow("10 mm") << QStringList{"--margin=10"} << 10 * 72 / 25.4;
    QTest::addRow("2.5 mm, vector, cut line")
        << QStringList{"--margin=2.5", "--vector", "--cut-lines"} << 2.5 * 72 / 25.4;
}

void TestCli::marginsKeepTheSheetsOffTheEdges() {
    QFETCH(QStringList, flags);
    QFETCH(double, margin);

    QDir(_dir.filePath("out")).removeRecursively();
    const Outcome outcome = impose(_dir.path(), QStringList{"-o", "out"} + flags + QStringList{"receipts"});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    const ReadBatch batch = readBatch(readFile(_dir.filePath("out/batch_1.pdf")));
    QCOMPARE(batch.pages.size(), 1);
    const ReadPage& sheet = batch.pages[0];
    QCOMPARE(sheet.images.size(), 2);
    // Two tall receipts, each as tall as half of what the margins leave, at the left margin; the top one
    // ends at the middle of the sheet, the bottom one starts at the bottom margin (PDF space runs up).
    const double half = (841.8897637795275 - 2 * margin) / 2;
    // In the order top, bottom. 841.89 points is the 297 mm height of A4. With a 10 mm margin each
    // half is (841.890 - 56.693) / 2 = 392.598 high. The top receipt starts at 420.945 and ends at
    // 813.543, which is 28.346 below the upper edge; the bottom one starts at 28.346.
    const QList<double> bottoms{841.8897637795275 / 2, margin};
    for (qsizetype i = 0; i < 2; ++i) {
        const std::vector<double>& m = sheet.images[i].matrix;
        // Entries 4 and 5 of the matrix are the x and y offset, entry 3 the vertical scale. An
        // image fills a unit square, so its scale is its height in points. A form keeps its own
        // units and has to be multiplied by the page height: at 2.5 mm about 0.584 * 708.66 =
        // 413.86. That product also magnifies rounding in the file, hence the wider tolerance.
        QVERIFY2(qAbs(m.at(4) - margin) < 1e-3 && qAbs(m.at(5) - bottoms[i]) < 1e-3 &&
                     qAbs(m.at(3) * (sheet.images[i].form ? 708.66 : 1) - half) < 1e-2,
                 qPrintable(QStringLiteral("%1: %2 %3 %4").arg(i).arg(m.at(4)).arg(m.at(5)).arg(m.at(3))));
    }
    if (flags.contains(QStringLiteral("--cut-lines"))) {
        // Across the margins' area only, a half line width above the middle.
        const QByteArray from = QByteArray::number(std::floor(margin * 1000) / 1000, 'f', 3);
        // The start of the line is cut to three decimals, not rounded: 2.5 mm is 7.0866 points and
        // has to appear as 7.086, where plain formatting would give 7.087.
        QVERIFY2(sheet.content.contains(" w [3 3] 0 d\n" + from), sheet.content.constData());
    }
}

void TestCli::packPutsTicketsTenToASheet() {
    QDir(_dir.filePath("out")).removeRecursively();
    // -n 1 gives each sheet a batch of its own, so the batch number below is also the sheet
    // number.
    const Outcome outcome = impose(_dir.path(), {"-o", "out", "--pack", "-n", "1", "tickets"});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    QStringList firstTen;
    for (int i = 1; i <= 10; ++i)
        firstTen.append(QStringLiteral("t%1.pdf").arg(i, 2, 10, QLatin1Char('0')));
    // The line break at the end matters: without it the text would also match a sheet with an
    // eleventh ticket on it.
    QVERIFY2(outcome.err.contains(QStringLiteral("拼版: ") + firstTen.join(QStringLiteral(" + ")) +
                                  QLatin1Char('\n')),
             qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(QStringLiteral("拼版: t11.pdf + v.pdf\n")), qPrintable(outcome.err));
    // A sheet a batch: ten tickets on the first, the last one and the invoice under it on the second,
    // each at its own size.
    const QList<QList<double>> widths{{241, 242, 243, 244, 245, 246, 247, 248, 249, 250}, {251, 595}};
    for (int b = 0; b < 2; ++b) {
        const ReadBatch batch =
            readBatch(readFile(_dir.filePath(QStringLiteral("out/batch_%1.pdf").arg(b + 1))));
        QCOMPARE(batch.pages.size(), 1);
        const QList<PlacedImage>& images = batch.pages[0].images;
        QCOMPARE(images.size(), widths[b].size());
        // The widths 241 to 251 identify the tickets, so this checks their order as well as their
        // size. Anything wider than 300 is the invoice, 397 high; tickets are 156 high. Equality
        // with the page sizes means that nothing was scaled.
        for (qsizetype i = 0; i < images.size(); ++i)
            QVERIFY2(qAbs(images[i].box.width - widths[b][i]) < 1e-3 &&
                         qAbs(images[i].box.height - (widths[b][i] > 300 ? 397 : 156)) < 1e-3,
                     qPrintable(QString::number(images[i].box.width)));
    }
    // Eleven tickets and one invoice have to fit on two sheets.
    QVERIFY(!QFile::exists(_dir.filePath("out/batch_3.pdf")));
}

void TestCli::helpNamesEverySheetOption() {
    const Outcome outcome = impose(_dir.path(), {"--help"});
    QCOMPARE(outcome.exitCode, 0);
    // The space after each option keeps it from matching as the start of a longer name. The help
    // is expected on standard output, unlike the usage errors in runs().
    for (const char* flag :
         {"[SHEET OPTIONS]", "--vector ", "--cut-lines ", "--turn ", "--pack ", "--multi-page=each ",
          "--multi-page=skip ", "--margin=MM ", "--margin=printer ", "--margin=none "})
        QVERIFY2(outcome.out.contains(QLatin1String(flag)), flag);
}

void TestCli::namesWithControlCharactersStayOnTheirLine() {
    QTemporaryDir dir;
    // A line break followed by what looks like a log line, then an escape sequence that would
    // change the terminal's colour. Printed raw, the name would produce a line of its own that the
    // tool never logged.
    const QString forged = QStringLiteral("x\n[16:00:00] ✓ 打印成功: 批次_9 \x1b[31m.pdf");
    writeFile(dir.filePath(QStringLiteral("in/") + forged), makePdf({{300, 400}}));
    // The second path doesn't exist, so this run covers the error message; the next one covers the
    // log.
    const Outcome run = impose(dir.path(), {"-o", "out", "in", QStringLiteral("gone\x1b[2J.pdf")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("'gone␛[2J.pdf' does not exist")), qPrintable(run.err));
    const Outcome found = impose(dir.path(), {"-o", "out", "in"});
    QVERIFY2(found.exitCode == 0, qPrintable(found.err));
    // Each control character appears as its visible symbol, 0x2400 above its code: line break
    // U+000A as U+240A, escape U+001B as U+241B.
    QVERIFY2(found.err.contains(QStringLiteral("缓冲: x␊[16:00:00] ✓ 打印成功: 批次_9 ␛[31m.pdf (等待配对)")),
             qPrintable(found.err));
    for (const QString& text : {run.err, found.err}) {
        QVERIFY(!text.contains(QLatin1Char('\x1b')));
        for (const QString& line : text.split(QLatin1Char('\n')))
            QVERIFY2(!line.startsWith(QStringLiteral("[16:00:00]")), qPrintable(line));
    }
}

void TestCli::fileThatClaimsTooManyPagesStopsTheRun() {
    // 7 bytes a page: 501 pages, each as an invoice of its own, would be 101 batches.
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("in/a.pdf")), makePdf({{300, 400}}));
    // One page over the limit of 500 that the message names.
    writeFile(dir.filePath(QStringLiteral("in/many.pdf")), repeatedPagePdf(501));
    const Outcome run = impose(dir.path(), {"-o", "out", "--multi-page=each", "in"});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.contains(QStringLiteral("页数超出上限: many.pdf 共 501 页，每个文件最多逐页打印 500 页")),
        qPrintable(run.err));
    // a.pdf is fine by itself but isn't written either. The list is empty whether out/ is missing
    // or just has nothing in it.
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("out"))), QStringList());
}

void TestCli::hiddenBatchesOfKilledRunsAreRemoved() {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("in/a.pdf")), makePdf({{300, 400}}));
    const QString out = dir.filePath(QStringLiteral("out"));
    // A run killed mid-way: its lock names a process that has ended.
    QByteArray deadLock;
    {
        // A real lock supplies the exact format of the file. It has to be read while the lock is
        // held, because QLockFile deletes the file on release.
        QLockFile lock(dir.filePath(QStringLiteral("model.lock")));
        QVERIFY(lock.tryLock(0));
        deadLock = readFile(dir.filePath(QStringLiteral("model.lock")));
    }
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(ended.waitForStarted());
    // Read before the kill: once the process has finished, processId() returns 0.
    const qint64 endedPid = ended.processId();
    ended.kill();
    // Also collects the ended child. Until then its ID would still count as in use and the lock
    // would look alive.
    QVERIFY(ended.waitForFinished());
    // Replaces just the first line, the process ID, and keeps the rest, so the lock still looks as
    // if it was made on this machine.
    deadLock = QByteArray::number(endedPid) + deadLock.mid(deadLock.indexOf('\n'));
    // The ending 0000dead ties the lock to the two partial batches below. All three have to be
    // gone after the run.
    writeFile(out + QStringLiteral("/.batch_run.0000dead.lock"), deadLock);
    writeFile(out + QStringLiteral("/.batch_1.pdf.0000dead.part"), "killed run");
    writeFile(out + QStringLiteral("/.batch_2.pdf.0000dead.part"), "killed run");
    // A run of an older version, without a lock.
    writeFile(out + QStringLiteral("/.batch_1.pdf.9a3c01f2.part"), "older run");
    // A run going on now.
    QLockFile live(out + QStringLiteral("/.batch_run.0000a11e.lock"));
    // For a lock held for long: 0 sets no age after which it counts as stale. This process holds
    // it until the test returns, so the tool meets the lock of a running process.
    live.setStaleLockTime(0);
    QVERIFY(live.tryLock(0));
    writeFile(out + QStringLiteral("/.batch_1.pdf.0000a11e.part"), "live run");
    // Not of our naming.
    writeFile(out + QStringLiteral("/.batch_1.pdf.part"), "someone else's");
    writeFile(out + QStringLiteral("/notes.0000dead.part"), "someone else's");

    const Outcome run = impose(dir.path(), {"-o", "out", "in"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // What stays is the new batch, the live run's lock and partial file, and the two files with
    // other names. The run must not leave a lock of its own either, since hidden entries are
    // listed too.
    QCOMPARE(entriesOf(out), (QStringList{".batch_1.pdf.0000a11e.part", ".batch_1.pdf.part",
                                          ".batch_run.0000a11e.lock", "batch_1.pdf", "notes.0000dead.part"}));
}

namespace {

// A print history in `dataHome` where tessavo-impose looks for it, holding one printed invoice.
void recordOne(const QString& dataHome, const QString& filePath) {
    // The subfolders are the ones the tool looks for under XDG_DATA_HOME. The store is closed when
    // the function returns, before a child process opens the same file.
    HistoryStore store(dataHome + QStringLiteral("/Tessavo/Tessavo/history.sqlite"));
    const QDateTime at(QDate(2026, 12, 10), QTime(14, 32, 5), Qt::UTC);
    // recordBatch() needs the run's ID, so beginRun() has to be waited for first.
    const qint64 run = blockingWait(store.beginRun({at, RunMode::Print, QStringLiteral("office")}));
    blockingWait(store.recordBatch({run,
                                    at,
                                    InvoiceOutcome::Printed,
                                    QStringLiteral("office"),
                                    QStringLiteral("批次_1"),
                                    {{filePath, QString(64, QLatin1Char('a')), QSizeF(300, 400), {}}}}));
}

} // namespace

void TestCli::historyLinesShowControlCharacters() {
    QTemporaryDir data;
    recordOne(data.path(), QStringLiteral("/in/a\x1b[2Jb\nc.pdf"));
    const Outcome history = impose(data.path(), {"--history"}, {}, data.path());
    QCOMPARE(history.exitCode, 0);
    // One record gives one line, although the recorded path contains a line break.
    QCOMPARE(history.out.count(QLatin1Char('\n')), 1);
    // Tabs separate the columns. Here the line break in the path becomes a space, not the symbol
    // used in the log, while the escape character gets its symbol as before.
    QVERIFY2(history.out.contains(QStringLiteral("\t/in/a␛[2Jb c.pdf\t")), qPrintable(history.out));
}

void TestCli::damagedHistoryIsMovedAsideOnRequest() {
    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("Tessavo/Tessavo/history.sqlite"));
    recordOne(data.path(), QStringLiteral("/in/a.pdf"));
    QCOMPARE(impose(data.path(), {"--new-history"}, {}, data.path()).exitCode, 1); // not damaged: kept
    // 24 bytes repeated 300 times, 7,200 in all: plain text where SQLite expects its file header.
    const QByteArray damaged = QByteArray("This is not a database.\n").repeated(300);
    writeFile(path, damaged);

    const Outcome failed = impose(data.path(), {"--history"}, {}, data.path());
    QCOMPARE(failed.exitCode, 1);
    // The error has to name the command that gets the user out of this state.
    QVERIFY2(failed.err.contains(QStringLiteral("tessavo-impose --new-history")), qPrintable(failed.err));
    const Outcome renewed = impose(data.path(), {"--new-history"}, {}, data.path());
    QVERIFY2(renewed.exitCode == 0, qPrintable(renewed.err));
    // The end of the name is chosen by the tool, so the file is searched for by pattern.
    const QStringList aside = QDir(data.filePath(QStringLiteral("Tessavo/Tessavo")))
                                  .entryList({QStringLiteral("history.sqlite.damaged-*")}, QDir::Files);
    // Exactly one: the earlier --new-history that was refused must not have left a copy behind.
    QCOMPARE(aside.size(), 1);
    // The damaged file is kept byte for byte, so whatever it holds isn't lost by starting anew.
    QCOMPARE(readFile(data.filePath(QStringLiteral("Tessavo/Tessavo/") + aside.first())), damaged);
    QVERIFY2(renewed.err.contains(aside.first()), qPrintable(renewed.err));
    const Outcome fresh = impose(data.path(), {"--history"}, {}, data.path());
    QCOMPARE(fresh.exitCode, 0);
    // After the move an empty history is a normal state: nothing to list and exit code 0.
    QCOMPARE(fresh.out, QString());
}

// Runs under a QCoreApplication, so the tests themselves need no display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
