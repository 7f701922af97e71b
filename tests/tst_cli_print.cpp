#include "support/CupsTestServer.h"
#include "support/Headless.h"
#include "support/TestPdf.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo::testing;

// tessavo-impose --print against the tests' private print server.
class TestCliPrint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void runs_data();
    void runs();

private:
    QTemporaryDir _dir;
};

void TestCliPrint::initTestCase() {
    const QString problem = CupsTestServer::problem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(_dir.isValid());
    // Two large invoices: two batches of one sheet with -n 1.
    writeFile(_dir.filePath("in/a.pdf"), makePdf({{600, 800}}));
    writeFile(_dir.filePath("in/b.pdf"), makePdf({{600, 800}}));
    writeFile(_dir.filePath("bad/1.pdf"), makePdf({{600, 800}}));
    writeFile(_dir.filePath("bad/2.pdf"), "%PDF-1.4 garbage");
    writeFile(_dir.filePath("multi/m.pdf"), makePdf({{600, 800}, {610, 800}}));
}

void TestCliPrint::init() {
    QVERIFY(CupsTestServer::reset());
}

void TestCliPrint::runs_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("queue"); // the default queue's behaviour; empty: no printer at all
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QStringList>("stderrHas");

    QTest::addRow("every batch printed")
        << QStringList{"--print", "-n", "1", "in"} << "keep" << 0 << 2
        << QStringList{"] \n打印批次 1/2...", "✓ 打印成功: 批次_1", "等待 5 秒以保护打印机...",
                       "✓ 打印成功: 批次_2", "✓ 全部完成!"};
    QTest::addRow("no printer: the run completes, the batches fail")
        << QStringList{"--print", "-n", "1", "in"} << "" << 3 << 0
        << QStringList{"✗ 打印失败: 批次_1 - Exception: There is no default printer",
                       "✗ 打印失败: 批次_2 - Exception: There is no default printer",
                       "✗ 已完成，2/2 个批次失败: 批次_1, 批次_2"};
    QTest::addRow("the second batch refused")
        << QStringList{"--print", "-n", "1", "in"} << "once" << 3 << 1
        << QStringList{"✓ 打印成功: 批次_1", "✗ 打印失败: 批次_2 - Job ",
                       " was cancelled: The printer refused the document", "✗ 已完成，1/2 个批次失败: 批次_2"};
    QTest::addRow("engine failure") << QStringList{"--print", "-n", "1", "bad"} << "keep" << 1 << 0
                                    << QStringList{"✗ 处理失败: PdfException"};
    QTest::addRow("sheet options reach the printed run")
        << QStringList{"--print", "--vector", "--multi-page=each", "-n", "1", "multi"} << "keep" << 0 << 2
        << QStringList{"直通: m.pdf 第 1 页", "直通: m.pdf 第 2 页", "✓ 打印成功: 批次_2"};
    QTest::addRow("-o with --print") << QStringList{"--print", "-o", "out", "in"} << "keep" << 2 << 0
                                     << QStringList{"Usage: tessavo-impose"};
}

void TestCliPrint::runs() {
    QFETCH(QStringList, args);
    QFETCH(QString, queue);
    QFETCH(int, exitCode);
    QFETCH(int, jobs);
    QFETCH(QStringList, stderrHas);

    if (queue.isEmpty()) {
        QVERIFY(CupsTestServer::admin("lpadmin", {"-x", CupsTestServer::defaultQueue}));
    } else if (queue != QLatin1String("keep")) {
        QVERIFY(CupsTestServer::addQueue(queue, queue));
        QVERIFY(CupsTestServer::admin("lpadmin", {"-d", queue}));
    }
    QProcess process;
    process.setWorkingDirectory(_dir.path());
    QProcessEnvironment env = headlessEnvironment();
    env.insert("TESSAVO_TEST_BATCH_PAUSE_MS", "50");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TESSAVO_IMPOSE), args);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err));
    for (const QString& expected : stderrHas)
        QVERIFY2(err.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + err));
    // A run with a failed batch never claims to be complete.
    QCOMPARE(err.contains(QStringLiteral("全部完成")), exitCode == 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());

    const QList<CapturedJob> captured = CupsTestServer::capturedJobs();
    QCOMPARE(captured.size(), jobs);
    for (const CapturedJob& job : captured) {
        QCOMPARE(job.title, QStringLiteral("Document"));
        QVERIFY(job.data.startsWith("%PDF-"));
    }
}

QTEST_GUILESS_MAIN(TestCliPrint)
#include "tst_cli_print.moc"
