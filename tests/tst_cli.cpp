#include "support/Headless.h"
#include "support/TestPdf.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo::testing;

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void runs_data();
    void runs();

private:
    QTemporaryDir _dir;
};

void TestCli::initTestCase() {
    QVERIFY(_dir.isValid());
    // in/: a small invoice at the top, more in sub-subfolders, names in any case, a non-PDF and a
    // multi-page file.
    writeFile(_dir.filePath("in/a.pdf"), makePdf({{300, 400}}));
    writeFile(_dir.filePath("in/x/y/B.PDF"), makePdf({{600, 800}}));
    writeFile(_dir.filePath("in/x/c.Pdf"), makePdf({{302, 400}}));
    writeFile(_dir.filePath("in/x/m.pdf"), makePdf({{300, 400}, {300, 400}}));
    writeFile(_dir.filePath("in/notes.pdf.txt"), "not a pdf");
    writeFile(_dir.filePath("multi/m.pdf"), makePdf({{300, 400}, {300, 400}}));
    writeFile(_dir.filePath("bad/1.pdf"), makePdf({{600, 800}}));
    writeFile(_dir.filePath("bad/2.pdf"), "%PDF-1.4 garbage");
}

void TestCli::runs_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("batches");
    QTest::addColumn<int>("logLines"); // -1: not checked
    QTest::addColumn<QString>("stderrHas");

    // The same file twice, once through its folder: taken once.
    QTest::addRow("folder at any depth")
        << QStringList{"-o", "out", "-n", "1", "in", "in/a.pdf"} << 0 << 2 << 4 << "拼版: ";
    QTest::addRow("batch size from config.yaml")
        << QStringList{"-o", "out", "in"} << 0 << 1 << 4 << "直通: B.PDF";
    QTest::addRow("zero batches") << QStringList{"-o", "out", "multi"} << 0 << 0 << 1 << "跳过: m.pdf";
    QTest::addRow("engine failure writes nothing")
        << QStringList{"-o", "out", "-n", "1", "bad"} << 1 << 0 << -1 << "PdfException";
    QTest::addRow("no path") << QStringList{"-o", "out"} << 2 << 0 << 0 << "Usage: tessavo-impose";
    QTest::addRow("bad batch size") << QStringList{"-n", "0", "in"} << 2 << 0 << 0 << "Usage: tessavo-impose";
    QTest::addRow("unknown option") << QStringList{"--fast", "in"} << 2 << 0 << 0 << "Usage: tessavo-impose";
}

void TestCli::runs() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(int, batches);
    QFETCH(int, logLines);
    QFETCH(QString, stderrHas);

    QDir(_dir.filePath("out")).removeRecursively();
    QProcess process;
    process.setWorkingDirectory(_dir.path());
    QProcessEnvironment env = headlessEnvironment();
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TESSAVO_IMPOSE), args);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err));
    QVERIFY2(err.contains(stderrHas), qPrintable(err));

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
    QCOMPARE(written.size(), batches);

    if (logLines >= 0) {
        static const QRegularExpression logFormat(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] \\S"));
        qsizetype count = 0;
        for (const QString& line : err.split(QLatin1Char('\n')))
            count += logFormat.match(line).hasMatch() ? 1 : 0;
        QCOMPARE(count, logLines);
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
