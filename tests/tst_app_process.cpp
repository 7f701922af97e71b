// The real executable, started the way a user starts it, in folders made by the test.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString appPath = QStringLiteral(TESSAVO_APP_PATH);

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Reads standard output until `count` lines have arrived or the time is up.
QStringList readLines(QProcess& process, int count) {
    QStringList lines;
    QByteArray buffer;
    QDeadlineTimer deadline(20000);
    while (lines.size() < count && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning)
            break;
        buffer += process.readAllStandardOutput();
        while (buffer.contains('\n')) {
            const qsizetype end = buffer.indexOf('\n');
            lines << QString::fromUtf8(buffer.left(end));
            buffer.remove(0, end + 1);
        }
    }
    return lines;
}

QString run(const QStringList& args) {
    QProcess process;
    process.start(args.first(), args.mid(1));
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class TestAppProcess : public QObject {
    Q_OBJECT

private slots:
    void configPlaces_data();
    void configPlaces();
    void exitButtonOnErrorScreenEndsWithCodeZero();
    void usageErrorIsOneLine();
};

void TestAppProcess::configPlaces_data() {
    QTest::addColumn<bool>("besideExecutable");
    QTest::addColumn<bool>("inWorkingDir");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("executable folder wins")
        << true << true
        << QStringList{"Loading config from executable directory: %1",
                       "Config: max_file_count clamped to minimum 10", "Config loaded: max_file_count = 10",
                       "Config loaded: batch_page_limit = 1"};
    QTest::addRow("working folder") << false << true
                                    << QStringList{"Loading config from CWD: config.yaml",
                                                   "Config loaded: max_file_count = 20",
                                                   "Config loaded: batch_page_limit = 2"};
    QTest::addRow("packed copy") << false << false
                                 << QStringList{"Loading config from bundled asset",
                                                "Config loaded: max_file_count = 100",
                                                "Config loaded: batch_page_limit = 5"};
}

void TestAppProcess::configPlaces() {
    QFETCH(bool, besideExecutable);
    QFETCH(bool, inWorkingDir);
    QFETCH(QStringList, expected);

    QTemporaryDir binDir, workDir;
    const QString app = binDir.filePath(QStringLiteral("tessavo"));
    QVERIFY(QFile::copy(appPath, app));
    if (besideExecutable)
        writeFile(binDir.filePath("config.yaml"), "max_file_count: 1\nbatch_page_limit: 1\n");
    if (inWorkingDir)
        writeFile(workDir.filePath("config.yaml"), "max_file_count: 20\nbatch_page_limit: 2\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), workDir.path()); // keep the preference store out of the user's home
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), workDir.filePath(QStringLiteral(".config")));
    // Its own socket for the one window per user: a window of the user's must not take this start.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), workDir.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir.path());
    process.start(app, {});
    QVERIFY(process.waitForStarted());
    const QStringList lines = readLines(process, int(expected.size()));
    process.kill();
    process.waitForFinished();

    if (besideExecutable)
        expected[0] = expected[0].arg(binDir.filePath("config.yaml"));
    QCOMPARE(lines, expected);
}

void TestAppProcess::exitButtonOnErrorScreenEndsWithCodeZero() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("needs an X server and xdotool (the test script runs the tests under Xvfb)");

    QTemporaryDir workDir;
    writeFile(workDir.filePath("config.yaml"), "max_file_count: 100\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), workDir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), workDir.filePath(QStringLiteral(".config")));
    // Its own socket for the one window per user: a window of the user's must not take this start.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), workDir.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir.path());
    process.start(appPath, {});
    QVERIFY(process.waitForStarted());

    // The error screen's only button has the keyboard focus: a key press on it is a press of "退出".
    const QString window =
        run({"xdotool", "search", "--sync", "--onlyvisible", "--pid", QString::number(process.processId())})
            .split(QLatin1Char('\n'))
            .value(0);
    QVERIFY2(!window.isEmpty(), "no window appeared");
    run({"xdotool", "windowfocus", "--sync", window});
    // The X server has moved the focus; the application may not have taken it yet, and a key before
    // that goes nowhere. So the key is pressed again until the process ends, each time waiting for the
    // end: no press can do anything but leave.
    for (int press = 0; press < 50 && process.state() != QProcess::NotRunning; ++press) {
        run({"xdotool", "key", "space"});
        process.waitForFinished(200);
    }

    QVERIFY2(process.state() == QProcess::NotRunning || process.waitForFinished(10000),
             "the process did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(process.readAllStandardOutput().contains("Loading config from CWD: config.yaml"), "");
}

// A mistyped option says what was wrong in one line, not under a screenful of help.
void TestAppProcess::usageErrorIsOneLine() {
    QTemporaryDir workDir;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), workDir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), workDir.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), workDir.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir.path());
    process.start(appPath, {QStringLiteral("--fast")});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("tessavo: 用法错误: 未知的选项 '--fast'。请运行 tessavo --help 查看用法\n"));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestAppProcess)
#include "tst_app_process.moc"
