// One window per user: a later `tessavo FILE...` (the real executable) hands its files to the window that
// runs, here this test's own window on its own socket, and ends with 0.
#include "AppServices.h"
#include "CommandLine.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "async/BlockingWait.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"
#include "home/HomePageState.h"
#include "pages/HomePage.h"
#include "protocol/NativePath.h"
#include "support/TestPdf.h"

#include <QApplication>
#include <QDir>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

const QString appPath = QStringLiteral(TESSAVO_APP_PATH);

QStringList pathsOf(HomePage* home) {
    QStringList paths;
    for (const QueuedFilePtr& file : home->state().files())
        paths << file->path();
    return paths;
}

// The arguments as bytes, through the shell: QProcess can only pass arguments that are valid text.
QStringList shellArguments(const QList<QByteArray>& args) {
    QString command = QStringLiteral("exec \"$0\"");
    for (const QByteArray& arg : args) {
        QString escaped;
        for (const char byte : arg)
            escaped += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
        command += QStringLiteral(" \"$(printf '%1')\"").arg(escaped);
    }
    return {QStringLiteral("-c"), command, appPath};
}

// The window of this test: the application's start-up in a window of its own, listening as main() does.
// Whether something listens on the socket: a connection is taken (into its queue, at least).
bool somethingListens(const QString& socketPath) {
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    return probe.waitForConnected(1000);
}

struct FirstWindow {
    explicit FirstWindow(const QString& dir)
        : config({dir, dir + QStringLiteral("/config.yaml"), QStringLiteral("no-such-resource.yaml"),
                  [](const QString&) {}})
        , prefs(dir + QStringLiteral("/prefs.ini"))
        , services(systemServices(config, prefs))
        , startup(*qApp, window, services, [](int) {}) {
        writeFile(dir + QStringLiteral("/config.yaml"), "max_file_count: 100\nbatch_page_limit: 5\n");
        QObject::connect(&instance, &SingleInstance::pathsReceived, &window,
                         [this](const QStringList& paths) { startup.openFiles(paths); });
    }

    ConfigService config;
    PreferencesService prefs;
    AppServices services;
    QMainWindow window;
    Startup startup;
    SingleInstance instance;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void laterStartHandsItsFilesToTheWindow_data();
    void laterStartHandsItsFilesToTheWindow();
    void filesGivenAtStartWaitForTheHomeScreen();
    void socketOfAKilledWindowIsTakenOver();

private:
    // A start of the real executable, as a user's, with the test's runtime folder and its own home.
    void prepare(QProcess& process, const QString& workingDir) const;

    QTemporaryDir _runtime;
    QTemporaryDir _home;
};

void TestSingleInstance::initTestCase() {
    QVERIFY(_runtime.isValid() && _home.isValid());
    // The test's own socket, history and preferences: never a window of the user's.
    qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8());
    qputenv("XDG_DATA_HOME", _home.filePath(QStringLiteral("data")).toUtf8());
    QCOMPARE(SingleInstance::defaultName(), _runtime.filePath(QStringLiteral("tessavo.sock")));
}

void TestSingleInstance::prepare(QProcess& process, const QString& workingDir) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
    env.insert(QStringLiteral("HOME"), _home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
}

void TestSingleInstance::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QStringList>("paths");

    using A = CommandLine::Action;
    QTest::addRow("none") << QStringList{} << A::Run << QStringList{};
    QTest::addRow("relative and absolute, in order")
        << QStringList{"b.pdf", "/x/a.pdf", "sub/../c.pdf", "./d"} << A::Run
        << QStringList{"/w/b.pdf", "/x/a.pdf", "/w/c.pdf", "/w/d"};
    QTest::addRow("after --, names like options")
        << QStringList{"--", "--help", "-x.pdf"} << A::Run << QStringList{"/w/--help", "/w/-x.pdf"};
    QTest::addRow("lone dash is a path") << QStringList{"-"} << A::Run << QStringList{"/w/-"};
    QTest::addRow("help wins over paths")
        << QStringList{"a.pdf", "--help"} << A::Help << QStringList{"/w/a.pdf"};
    QTest::addRow("help after an unknown option") << QStringList{"--bogus", "-h"} << A::Help << QStringList{};
    QTest::addRow("version") << QStringList{"--version"} << A::Version << QStringList{};
    QTest::addRow("unknown option") << QStringList{"a.pdf", "--fast"} << A::UsageError
                                    << QStringList{"/w/a.pdf"};
    QTest::addRow("help after --") << QStringList{"--", "--help"} << A::Run << QStringList{"/w/--help"};
}

void TestSingleInstance::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, paths);

    const CommandLine line = CommandLine::parse(args, QStringLiteral("/w"));
    QCOMPARE(line.action, action);
    QCOMPARE(line.paths, paths);
    QCOMPARE(line.problem.isEmpty(), action != CommandLine::Action::UsageError);
}

void TestSingleInstance::laterStartHandsItsFilesToTheWindow_data() {
    QTest::addColumn<QList<QByteArray>>("args");     // as the user typed them, in the folder "work"
    QTest::addColumn<QList<QByteArray>>("expected"); // the list's paths, below the test's folder

    QTest::addRow("relative, from its own folder")
        << QList<QByteArray>{"a.pdf", "../other/b.pdf"} << QList<QByteArray>{"work/a.pdf", "other/b.pdf"};
    QTest::addRow("a folder") << QList<QByteArray>{"../other"} << QList<QByteArray>{"other/b.pdf"};
    QTest::addRow("name not in UTF-8")
        << QList<QByteArray>{"caf\xE9.pdf"} << QList<QByteArray>{"work/caf\xE9.pdf"};
    QTest::addRow("no file: only to the front") << QList<QByteArray>{} << QList<QByteArray>{};
}

void TestSingleInstance::laterStartHandsItsFilesToTheWindow() {
    QFETCH(QList<QByteArray>, args);
    QFETCH(QList<QByteArray>, expected);

    QTemporaryDir dir;
    const QByteArray root = NativePath::toBytes(dir.path()) + '/';
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("work")) &&
            QDir(dir.path()).mkpath(QStringLiteral("other")));
    writeFile(dir.filePath(QStringLiteral("work/a.pdf")), makePdf({{300, 400}}));
    writeFile(dir.filePath(QStringLiteral("other/b.pdf")), makePdf({{310, 400}}));
    {
        // By its bytes: QFile would write the name as UTF-8.
        const QByteArray pdf = makePdf({{320, 400}});
        FILE* file = std::fopen((root + "work/caf\xE9.pdf").constData(), "wb");
        QVERIFY(file);
        QCOMPARE(std::fwrite(pdf.constData(), 1, size_t(pdf.size()), file), size_t(pdf.size()));
        std::fclose(file);
    }

    FirstWindow first(dir.path());
    QVERIFY(first.instance.listen());
    blockingWait(first.startup.run());
    QVERIFY(first.startup.homePage());
    QTRY_VERIFY(first.window.isVisible());
    first.window.showMinimized();
    QTRY_VERIFY(first.window.windowState() & Qt::WindowMinimized);
    // A rival start does not take the name from a live window.
    QVERIFY(!SingleInstance(first.instance.name()).listen());

    QProcess second;
    prepare(second, dir.filePath(QStringLiteral("work")));
    // The window ends only after its intake has: the intake refers to it.
    QSignalSpy added(&first.startup.homePage()->state(), &HomePageState::dropHandled);
    QSignalSpy ended(&second, &QProcess::finished);
    second.start(QStringLiteral("/bin/sh"), shellArguments(args));
    QVERIFY(ended.wait(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // It handed over and ended: it never loaded a configuration of its own.
    QCOMPARE(second.readAllStandardOutput(), QByteArray());

    QStringList paths;
    for (const QByteArray& path : expected)
        paths << NativePath::fromBytes(root + path);
    if (!args.isEmpty())
        QVERIFY(added.count() == 1 || added.wait(20000));
    QCOMPARE(pathsOf(first.startup.homePage()), paths);
    QVERIFY(!(first.window.windowState() & Qt::WindowMinimized));
}

void TestSingleInstance::filesGivenAtStartWaitForTheHomeScreen() {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    writeFile(a, makePdf({{300, 400}}));

    FirstWindow first(dir.path());
    first.startup.openFiles({a});
    QVERIFY(!first.startup.homePage());
    blockingWait(first.startup.run());
    QSignalSpy added(&first.startup.homePage()->state(), &HomePageState::dropHandled);
    QVERIFY(added.wait(20000));
    QCOMPARE(pathsOf(first.startup.homePage()), QStringList{a});
}

void TestSingleInstance::socketOfAKilledWindowIsTakenOver() {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    writeFile(a, makePdf({{300, 400}}));
    const QString socketPath = SingleInstance::defaultName();

    // A real window that dies without closing its socket.
    QProcess killed;
    prepare(killed, dir.path());
    killed.start(appPath, {});
    QVERIFY(killed.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(socketPath).exists(), 20000);
    killed.kill();
    QVERIFY(killed.waitForFinished());
    QVERIFY(QFileInfo(socketPath).exists());
    // The window starts its PDF workers as it comes up: one killed while starting may leave a child that
    // holds a copy of its socket until the worker's program replaces the window's. The window is wholly
    // gone once nothing listens there.
    QTRY_VERIFY_WITH_TIMEOUT(!somethingListens(socketPath), 20000);

    FirstWindow first(dir.path());
    QVERIFY(first.instance.listen());
    blockingWait(first.startup.run());
    // A stray client that speaks another language is dropped; the window goes on listening.
    QLocalSocket stray;
    stray.connectToServer(socketPath);
    QVERIFY(stray.waitForConnected(5000));
    stray.write(QByteArray(64, 'x'));
    QTRY_COMPARE(stray.state(), QLocalSocket::UnconnectedState);

    QProcess second;
    prepare(second, dir.path());
    QSignalSpy added(&first.startup.homePage()->state(), &HomePageState::dropHandled);
    QSignalSpy ended(&second, &QProcess::finished);
    second.start(appPath, {QStringLiteral("a.pdf")});
    QVERIFY(ended.wait(20000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(added.count() == 1 || added.wait(20000));
    QCOMPARE(pathsOf(first.startup.homePage()), QStringList{a});
}

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
