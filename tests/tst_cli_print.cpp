/*
 * Runs tessavo-impose with --print against a private CUPS server and checks four results together:
 * the exit code, the text on standard error, the jobs the server captured and the print history.
 * The input PDFs are written once, while init() resets the server and gives a fresh data folder
 * before each test row, because a history left from an earlier row would make the program skip
 * files as already printed. The history is read back by running the program again with --history
 * in the same data folder. Pauses between batches are shortened through an environment variable,
 * and one test lengthens them to kill the process at a known point.
 */
#include "support/CupsTestServer.h"
#include "support/Headless.h"
#include "support/TestPdf.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tessavo::testing;

namespace {

// The fields of each line of `tessavo-impose --history` but the time and the SHA-256, the paths
// relative to `folder` (the history keeps them absolute).
QStringList withoutTimes(const QString& history, const QString& folder) {
    // A line holds time, outcome, printer, batch, path, SHA-256, width, height and number. What
    // remains looks like "printed|tessavo-capture|批次_1|in/a.pdf|600|800|", and the bar at its end
    // stands before an empty invoice number.
    QStringList lines;
    for (const QString& line : history.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList fields = line.split(QLatin1Char('\t'));
        // The slash is part of the prefix so that a folder whose name merely begins the same does
        // not match. The extra 1 in the cut removes that slash.
        if (fields.size() > 4 && fields[4].startsWith(folder + QLatin1Char('/')))
            fields[4] = fields[4].mid(folder.size() + 1);
        // The SHA-256 goes first, while it is still at index 5. Removing the time first would move
        // it to index 4.
        fields.removeAt(5);
        fields.removeFirst();
        lines.append(fields.join(QLatin1Char('|')));
    }
    return lines;
}

} // namespace

// tessavo-impose --print against the tests' private print server.
class TestCliPrint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void runs_data();
    void runs();
    void killedBetweenBatchesKeepsTheBatchesSent();
    void unrecordedBatchesAreNamed();
    void invoicesPrintedBeforeAreSkipped_data();
    void invoicesPrintedBeforeAreSkipped();

private:
    QProcessEnvironment environment(const QString& pauseMs = QStringLiteral("50")) const;
    // tessavo-impose --history in the test's data folder.
    QString history() const;

    // Holds the input PDFs and is the working directory of the runs that print, so relative
    // arguments such as "in" resolve here.
    QTemporaryDir _dir;
    std::unique_ptr<QTemporaryDir> _data; // XDG_DATA_HOME: a fresh print history for each test
};

// When a check fails here, Qt Test runs none of the test functions, so a machine without a usable
// print server gives one clear message.
void TestCliPrint::initTestCase() {
    const QString problem = CupsTestServer::problem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(_dir.isValid());
    // Two large invoices, not the same file: two batches of one sheet with -n 1.
    writeFile(_dir.filePath("in/a.pdf"), makePdf({{600, 800}}));
    // One point more in height is enough to give this page other content than a.pdf, and it also
    // tells the two apart in the history.
    writeFile(_dir.filePath("in/b.pdf"), makePdf({{600, 801}}));
    // Made by the same call as in/a.pdf, so it serves as the same invoice under another path.
    writeFile(_dir.filePath("three/a.pdf"), makePdf({{600, 800}}));
    writeFile(_dir.filePath("three/b.pdf"), makePdf({{600, 801}}));
    writeFile(_dir.filePath("three/c.pdf"), makePdf({{600, 802}}));
    writeFile(_dir.filePath("bad/1.pdf"), makePdf({{600, 800}}));
    // Has the header of a PDF but nothing behind it, so it gets past a look at the first bytes and
    // fails when it is read.
    writeFile(_dir.filePath("bad/2.pdf"), "%PDF-1.4 garbage");
    // The widths differ, 600 and 610, so that the history shows which page went into which batch.
    writeFile(_dir.filePath("multi/m.pdf"), makePdf({{600, 800}, {610, 800}}));
}

// Qt Test calls this before each data row too, not just before each function. Replacing the
// pointer deletes the previous row's data folder.
void TestCliPrint::init() {
    QVERIFY(CupsTestServer::reset());
    _data = std::make_unique<QTemporaryDir>();
    QVERIFY(_data->isValid());
}

QProcessEnvironment TestCliPrint::environment(const QString& pauseMs) const {
    QProcessEnvironment env = headlessEnvironment();
    // In milliseconds. It changes only the length of the pause: the program's message still speaks
    // of 5 seconds.
    env.insert("TESSAVO_TEST_BATCH_PAUSE_MS", pauseMs);
    // On Linux, Qt looks for its data location under this variable. It keeps the runs away from
    // the history of the user who starts the tests.
    env.insert("XDG_DATA_HOME", _data->path());
    return env;
}

// Reads the history through the program itself, so the tests need not know how it is stored. It
// uses the same data folder as the run before it in the same test.
QString TestCliPrint::history() const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(TESSAVO_IMPOSE), {QStringLiteral("--history")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A row describes one complete run. Exit code 0 means that the batches were printed, 1 that the
// run ended before printing anything, 2 wrong options, and 3 that some batch failed after printing
// had begun.
void TestCliPrint::runs_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("queue"); // the default queue's behaviour; empty: no printer at all
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QStringList>("stderrHas");
    QTest::addColumn<QStringList>("recorded"); // newest first: outcome|printer|batch|path|width|height|number
    QTest::addColumn<bool>("built");           // the run got as far as reading the files into sheets

    // With one page to a sheet and -n 1, two files make two batches. The first expected text holds
    // a line break on purpose: the batch message must start on a new line after the progress
    // output that ends in "] ".
    QTest::addRow("every batch printed")
        << QStringList{"--print", "-n", "1", "in"} << "keep" << 0 << 2
        << QStringList{"] \n打印批次 1/2...", "✓ 打印成功: 批次_1", "等待 5 秒以保护打印机...",
                       "✓ 打印成功: 批次_2", "✓ 全部完成!"}
        << QStringList{"printed|tessavo-capture|批次_2|in/b.pdf|600|801|",
                       "printed|tessavo-capture|批次_1|in/a.pdf|600|800|"}
        << true;
    // The named printer must appear in the history too, in place of the default queue.
    QTest::addRow("the printer chosen")
        << QStringList{"--print", "--printer", "chosen", "-n", "1", "in"} << "chosen" << 0 << 2
        << QStringList{"✓ 全部完成!"}
        << QStringList{"printed|chosen|批次_2|in/b.pdf|600|801|", "printed|chosen|批次_1|in/a.pdf|600|800|"}
        << true;
    // Asked before the files are read: nothing is built, sent or recorded.
    QTest::addRow("a chosen printer that does not exist")
        << QStringList{"--print", "--printer", "nowhere", "-n", "1", "in"} << "keep" << 1 << 0
        << QStringList{"tessavo-impose: 打印机不能接收这次的批次: 打印机 nowhere 不存在"} << QStringList()
        << false;
    // The two paths have the same bytes. The first one given is kept, and it alone reaches the
    // printer and the history.
    QTest::addRow("the same file twice: printed once")
        << QStringList{"--print", "-n", "1", "in/a.pdf", "three/a.pdf"} << "keep" << 0 << 1
        << QStringList{"重复: a.pdf 与 a.pdf 内容相同，已跳过", "✓ 全部完成!"}
        << QStringList{"printed|tessavo-capture|批次_1|in/a.pdf|600|800|"} << true;
    // The printer is asked for before the files are read, so the run ends without the message that
    // processing has started.
    QTest::addRow("no printer: nothing is built")
        << QStringList{"--print", "-n", "1", "in"} << "" << 1 << 0
        << QStringList{"tessavo-impose: 打印机不能接收这次的批次: 没有默认打印机"} << QStringList() << false;
    // The message is checked in two pieces because the job number between them is not known
    // beforehand. The refused batch is recorded as failed, while the first stays recorded as
    // printed.
    QTest::addRow("the second batch refused")
        << QStringList{"--print", "-n", "1", "in"} << "once" << 3 << 1
        << QStringList{"✓ 打印成功: 批次_1", "✗ 打印失败: 批次_2 - 打印机 once 上的任务 ",
                       " 已取消: The printer refused the document", "✗ 已完成，1/2 个批次失败: 批次_2"}
        << QStringList{"failed|once|批次_2|in/b.pdf|600|801|", "printed|once|批次_1|in/a.pdf|600|800|"}
        << true;
    // One unreadable file stops the whole run before printing, so the good bad/1.pdf is neither
    // sent nor recorded.
    QTest::addRow("engine failure") << QStringList{"--print", "-n", "1", "bad"} << "keep" << 1 << 0
                                    << QStringList{"✗ 处理失败: PdfException"} << QStringList() << true;
    // Each page becomes a batch of its own here. The width of 610 in the second record shows that
    // batch 2 holds page 2.
    QTest::addRow("sheet options reach the printed run")
        << QStringList{"--print", "--vector", "--multi-page=each", "-n", "1", "multi"} << "keep" << 0 << 2
        << QStringList{"直通: m.pdf 第 1 页", "直通: m.pdf 第 2 页", "✓ 打印成功: 批次_2"}
        << QStringList{"printed|tessavo-capture|批次_2|multi/m.pdf|610|800|",
                       "printed|tessavo-capture|批次_1|multi/m.pdf|600|800|"}
        << true;
    // This row and the next two are usage errors, found before any processing. A printer is
    // available, so the exit code of 2 cannot come from a missing one.
    QTest::addRow("-o with --print") << QStringList{"--print", "-o", "out", "in"} << "keep" << 2 << 0
                                     << QStringList{"请运行 tessavo-impose --help"} << QStringList() << false;
    QTest::addRow("--printer without --print")
        << QStringList{"--printer", "chosen", "in"} << "keep" << 2 << 0
        << QStringList{"--printer 只能与 --print 一起使用"} << QStringList() << false;
    QTest::addRow("--reprint without --print")
        << QStringList{"--reprint", "in"} << "keep" << 2 << 0
        << QStringList{"--reprint 只能与 --print 一起使用"} << QStringList() << false;
    // The same folder as in the engine failure row. With the option, the good file is printed and
    // the exit code is 0.
    QTest::addRow("unreadable files left out when asked")
        << QStringList{"--print", "--skip-unreadable", "-n", "1", "bad"} << "keep" << 0 << 1
        << QStringList{"已删除 1 个无法读取的文件: 2.pdf (剩余: 1)", "✓ 全部完成!"}
        << QStringList{"printed|tessavo-capture|批次_1|bad/1.pdf|600|800|"} << true;
}

void TestCliPrint::runs() {
    QFETCH(QStringList, args);
    QFETCH(QString, queue);
    QFETCH(int, exitCode);
    QFETCH(int, jobs);
    QFETCH(QStringList, stderrHas);
    QFETCH(QStringList, recorded);
    QFETCH(bool, built);

    // Sets up the server for the row. init() has left the usual default queue, so "keep" needs
    // nothing; an empty name deletes that queue, and other names add a queue called after its
    // behaviour and make it the default.
    if (queue.isEmpty()) {
        QVERIFY(CupsTestServer::admin("lpadmin", {"-x", CupsTestServer::defaultQueue}));
    } else if (queue == QLatin1String("chosen")) {
        QVERIFY(CupsTestServer::addQueue(queue, "keep")); // beside the default, which gets nothing
    } else if (queue != QLatin1String("keep")) {
        QVERIFY(CupsTestServer::addQueue(queue, queue));
        QVERIFY(CupsTestServer::admin("lpadmin", {"-d", queue}));
    }
    QProcess process;
    process.setWorkingDirectory(_dir.path());
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(TESSAVO_IMPOSE), args);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err));
    for (const QString& expected : stderrHas)
        QVERIFY2(err.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + err));
    // A run with a failed batch never claims to be complete.
    QCOMPARE(err.contains(QStringLiteral("全部完成")), exitCode == 0);
    // Messages and progress go to standard error, so standard output has to stay empty, also in
    // runs that fail.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(err.contains(QStringLiteral("开始处理")), built);

    const QList<CapturedJob> captured = CupsTestServer::capturedJobs();
    // The count comes before the loop; with no job captured, the loop would pass without checking
    // anything.
    QCOMPARE(captured.size(), jobs);
    // Each job carries its batch's name, so that the printer's queue tells the batches apart.
    for (qsizetype i = 0; i < captured.size(); ++i) {
        const CapturedJob& job = captured[i];
        // Jobs are expected in the order of their batches: index 0 must carry the title 批次_1.
        QCOMPARE(job.title, QStringLiteral("批次_%1").arg(i + 1));
        QVERIFY(job.data.startsWith("%PDF-"));
        // Shows that the job went to the named printer, although the default queue was there to
        // take it.
        if (queue == QLatin1String("chosen"))
            QCOMPARE(job.queue, queue);
    }
    // Each batch's outcome, as it was known, in the history the window shares.
    QCOMPARE(withoutTimes(history(), _dir.path()), recorded);
}

// Checks that a batch is written to the history before the pause that follows it, not at the end
// of the run. Otherwise a killed run would forget sheets that are already on paper.
void TestCliPrint::killedBetweenBatchesKeepsTheBatchesSent() {
    QProcess process;
    process.setWorkingDirectory(_dir.path());
    // An hour's pause after the first batch: the process is killed in it.
    process.setProcessEnvironment(environment(QStringLiteral("3600000")));
    process.start(QStringLiteral(TESSAVO_IMPOSE), {"--print", "-n", "1", "three"});
    QVERIFY(process.waitForStarted());
    QByteArray err;
    // The output is collected across reads, as the message may arrive in pieces. The loop also
    // ends when the process stops by itself, and the check after it then prints what was written.
    while (!err.contains("等待 5 秒以保护打印机...") && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        err += process.readAllStandardError();
    }
    QVERIFY2(err.contains("✓ 打印成功: 批次_1"), err.constData());
    process.kill(); // SIGKILL: nothing of the program runs any more
    QVERIFY(process.waitForFinished(60000));
    // Qt reports a killed process as a crash. A normal exit would mean that the run ended before
    // the kill and that the test showed nothing.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);

    QCOMPARE(withoutTimes(history(), _dir.path()),
             QStringList{"printed|tessavo-capture|批次_1|three/a.pdf|600|800|"});
    // The server, too, must hold just the first of the three batches.
    QCOMPARE(CupsTestServer::capturedJobs().size(), 1);
}

// A history that cannot be written for the whole run: the batches print, the exit status stays 0, and
// standard error names the batches the history does not hold, just before the end line.
void TestCliPrint::unrecordedBatchesAreNamed() {
    // A folder where the history's file should be: it can never be opened.
    QVERIFY(QDir().mkpath(_data->filePath(QStringLiteral("Tessavo/Tessavo/history.sqlite"))));
    // From here it is an ordinary run of two batches; only the history cannot be opened.
    QProcess process;
    process.setWorkingDirectory(_dir.path());
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(TESSAVO_IMPOSE), {"--print", "-n", "1", "in"});
    QVERIFY(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(err));
    QCOMPARE(CupsTestServer::capturedJobs().size(), 2);
    // indexOf() gives -1 for a missing text. The condition below therefore needs both lines to be
    // present, in this order, with the end line last.
    const qsizetype warning = err.indexOf(QStringLiteral("⚠ 批次_1、批次_2 已打印但未记入历史\n"));
    const qsizetype end = err.indexOf(QStringLiteral("✓ 全部完成!"));
    QVERIFY2(warning > 0 && end > warning && err.trimmed().endsWith(QStringLiteral("✓ 全部完成!")),
             qPrintable(err));
    // Two batches go unrecorded, but the message that the history is unavailable may appear just
    // once in the run.
    QCOMPARE(err.count(QStringLiteral("打印历史不可用")), 1);
}

// The printed column lists the files the second run is still expected to send, in batch order.
void TestCliPrint::invoicesPrintedBeforeAreSkipped_data() {
    QTest::addColumn<QStringList>("args"); // of the second run, after one that printed in/a.pdf
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QStringList>("stderrHas");

    QTest::addRow("skipped with a line naming each")
        << QStringList{"--print", "-n", "1", "in"} << QStringList{"in/b.pdf"}
        << QStringList{"已跳过已打印的文件: a.pdf (已打印 ", "✓ 全部完成!"};
    // The file is recognised by its content: three/a.pdf was never printed under that path, but
    // in/a.pdf has the same bytes.
    QTest::addRow("the same invoice under another path")
        << QStringList{"--print", "-n", "1", "three/a.pdf", "in/b.pdf"} << QStringList{"in/b.pdf"}
        << QStringList{"已跳过已打印的文件: a.pdf (已打印 "};
    QTest::addRow("printed again when asked")
        << QStringList{"--print", "--reprint", "-n", "1", "in"} << QStringList{"in/a.pdf", "in/b.pdf"}
        << QStringList{"✓ 全部完成!"};
    // Nothing left to print is a success: the test requires exit code 0 together with the message.
    QTest::addRow("every invoice printed before")
        << QStringList{"--print", "in/a.pdf"} << QStringList()
        << QStringList{"已跳过已打印的文件: a.pdf (已打印 ", "没有要打印的发票"};
}

// Like the window's "跳过已打印的", by content or invoice number, from the history the window shares.
void TestCliPrint::invoicesPrintedBeforeAreSkipped() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, printed);
    QFETCH(QStringList, stderrHas);

    QProcess first;
    first.setWorkingDirectory(_dir.path());
    first.setProcessEnvironment(environment());
    first.start(QStringLiteral(TESSAVO_IMPOSE), {"--print", "in/a.pdf"});
    QVERIFY(first.waitForFinished(120000));
    // The rest depends on this run having printed and recorded in/a.pdf. Both runs share one data
    // folder, since init() is not called between them.
    QCOMPARE(first.exitCode(), 0);

    QProcess process;
    process.setWorkingDirectory(_dir.path());
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(TESSAVO_IMPOSE), args);
    QVERIFY(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(err));
    for (const QString& expected : stderrHas)
        QVERIFY2(err.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + err));
    // b.pdf was not in the first run, so no row may report it as skipped.
    QCOMPARE(err.contains(QStringLiteral("已跳过已打印的文件: b.pdf")), false);
    // The server still holds the first run's job, hence the 1.
    QCOMPARE(CupsTestServer::capturedJobs().size(), 1 + printed.size());

    // Builds the expected history with the newest record first. For in/a.pdf and in/b.pdf, the
    // first is put in as 批次_1, then the second goes in front of it as 批次_2. The number is taken
    // from the list's size before the insertion.
    QStringList recorded;
    for (const QString& path : std::as_const(printed))
        recorded.prepend(QStringLiteral("printed|tessavo-capture|批次_%1|%2|600|%3|")
                             .arg(recorded.size() + 1)
                             .arg(path)
                             .arg(path.endsWith(QLatin1String("b.pdf")) ? 801 : 800));
    // The first run is the oldest, so its record comes last. Batch numbers start again with each
    // run, which is why 批次_1 can appear twice.
    recorded.append(QStringLiteral("printed|tessavo-capture|批次_1|in/a.pdf|600|800|"));
    QCOMPARE(withoutTimes(history(), _dir.path()), recorded);
}

QTEST_GUILESS_MAIN(TestCliPrint)
#include "tst_cli_print.moc"
