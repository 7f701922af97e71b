#include "AppServices.h"
#include "ConfigErrorScreen.h"
#include "PlatformFacilities.h"
#include "Startup.h"
#include "async/BlockingWait.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"
#include "pages/HomePage.h"
#include "support/EventLoopTurn.h"
#include "workers/PdfWorkerPool.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

ConfigService::Sources sourcesIn(const QTemporaryDir& dir, const QByteArray& text) {
    const QString copy = dir.filePath(QStringLiteral("config.yaml"));
    if (!text.isNull()) {
        QFile file(copy);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    // No packed copy: these tests decide what the file says.
    return {dir.path(), copy, QStringLiteral("no-such-resource.yaml"), [](const QString&) {}};
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void errorScreenReplacesTheApplication_data();
    void errorScreenReplacesTheApplication();
    void exitButtonEndsWithCodeZero();
    void resetMovesTheStoreAsideAndStarts();
    void mainWindowComesUpInItsStartShape_data();
    void mainWindowComesUpInItsStartShape();
    void facilityFailureIsReportedAndStartupGoesOn();
    void runsReadTheSavedSheetOptions();

private:
    QTemporaryDir _data;
};

void TestStartup::initTestCase() {
    // The system's services open the print history in the user's data folder: this one, not the user's.
    QVERIFY(_data.isValid());
    qputenv("XDG_DATA_HOME", _data.path().toUtf8());
}

void TestStartup::errorScreenReplacesTheApplication_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("storeBroken");
    QTest::addColumn<QString>("text");

    QTest::addRow("no config anywhere") << QByteArray() << false
                                        << QStringLiteral("Exception: 配置文件 config.yaml 未找到！\n请确保 "
                                                          "config.yaml 文件存在于程序目录中或已打包进应用。");
    QTest::addRow("missing key, store broken too")
        << QByteArray("max_file_count: 100\n") << true
        << QStringLiteral("Exception: 配置文件格式错误：缺少 batch_page_limit 字段");
    QTest::addRow("syntax error") << QByteArray("max_file_count: [\n") << false
                                  << QStringLiteral("Error on line 2, column 1: ");
    QTest::addRow("preference store broken") << QByteArray("max_file_count: 100\nbatch_page_limit: 5\n")
                                             << true << QStringLiteral("PreferenceStoreException: ");
}

void TestStartup::errorScreenReplacesTheApplication() {
    QFETCH(QByteArray, config);
    QFETCH(bool, storeBroken);
    QFETCH(QString, text);

    QTemporaryDir dir;
    ConfigService configService(sourcesIn(dir, config));
    const QString storePath = dir.filePath(QStringLiteral("prefs.ini"));
    if (storeBroken)
        QDir().mkpath(storePath);
    PreferencesService prefs(storePath);
    const AppServices services = systemServices(configService, prefs);
    QMainWindow window;
    Startup startup(*qApp, window, services, [](int) {});
    blockingWait(startup.run());

    auto* screen = qobject_cast<ConfigErrorScreen*>(window.centralWidget());
    QVERIFY(screen);
    QCOMPARE(screen->heading()->text(), QStringLiteral("配置错误"));
    QVERIFY2(screen->content()->text().startsWith(text), qPrintable(screen->content()->text()));
    QCOMPARE(screen->exitButton()->text(), QStringLiteral("退出"));
    // Only a broken preference store can be mended from here.
    QCOMPARE(screen->resetButton() != nullptr, text.startsWith(QStringLiteral("PreferenceStoreException")));
    QVERIFY(window.isVisible());
    // The application was never started and the window manager never reshaped the window: its ready
    // sequence waits for a zero timer, which would have fired by now.
    QVERIFY(finishDueEvents());
    QVERIFY(!window.findChild<HomePage*>());
    QVERIFY(!startup.homePage());
    QVERIFY(window.windowTitle().isEmpty());
    QVERIFY(window.size() != QSize(1024, 720));
}

void TestStartup::exitButtonEndsWithCodeZero() {
    QList<int> codes;
    ConfigErrorScreen screen(QStringLiteral("Exception: x"), [&codes](int code) { codes << code; });
    screen.show();
    QTest::mouseClick(screen.exitButton(), Qt::LeftButton);
    QCOMPARE(codes, QList<int>{0});
}

void TestStartup::resetMovesTheStoreAsideAndStarts() {
    QTemporaryDir dir;
    ConfigService configService(sourcesIn(dir, "max_file_count: 100\nbatch_page_limit: 5\n"));
    // A FIFO would block a read of it for ever: start-up must not read it at all.
    const QString storePath = dir.filePath(QStringLiteral("prefs.ini"));
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {storePath}), 0);
    PreferencesService prefs(storePath);
    const AppServices services = systemServices(configService, prefs);
    QMainWindow window;
    Startup startup(*qApp, window, services, [](int) {});
    blockingWait(startup.run());
    auto* screen = qobject_cast<ConfigErrorScreen*>(window.centralWidget());
    QVERIFY(screen);
    QVERIFY2(screen->content()->text().contains(QStringLiteral("not a regular file")),
             qPrintable(screen->content()->text()));
    QVERIFY(screen->resetButton());
    QCOMPARE(screen->resetButton()->text(), QStringLiteral("重置设置"));

    QTest::mouseClick(screen->resetButton(), Qt::LeftButton);
    QTRY_VERIFY(startup.homePage());
    QCOMPARE(window.centralWidget(), startup.homePage());
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("prefs.ini.damaged-*")}, QDir::System);
    QCOMPARE(aside.size(), 1);
    QVERIFY(!QFileInfo(dir.filePath(aside.first())).isFile()); // the FIFO, kept as it was
}

void TestStartup::mainWindowComesUpInItsStartShape_data() {
    QTest::addColumn<Qt::WindowState>("initialState");
    QTest::addRow("normal") << Qt::WindowNoState;
    QTest::addRow("maximised") << Qt::WindowMaximized;
    QTest::addRow("full screen") << Qt::WindowFullScreen;
    QTest::addRow("minimised") << Qt::WindowMinimized;
}

void TestStartup::mainWindowComesUpInItsStartShape() {
    QFETCH(Qt::WindowState, initialState);

    QTemporaryDir dir;
    ConfigService configService(sourcesIn(dir, "max_file_count: 42\nbatch_page_limit: 5\n"));
    PreferencesService prefs(dir.filePath(QStringLiteral("prefs.ini")));
    const AppServices services = systemServices(configService, prefs);
    QMainWindow window;
    window.setWindowFlag(Qt::Tool); // no taskbar button until start-up gives it one
    window.setWindowState(initialState);
    window.resize(300, 200);
    // A window that starts in a state has had it confirmed by the platform; the confirmation arrives
    // as an event, which must not land after start-up has reshaped the window.
    QVERIFY(finishDueEvents());
    Startup startup(*qApp, window, services, [](int) {});
    blockingWait(startup.run());

    // The home screen exists before the window is shown, and works with the configuration start-up
    // loaded, not with another instance.
    QVERIFY(startup.homePage());
    QCOMPARE(startup.homePage()->state()._maxFileLimit(), 42);
    QCOMPARE(window.centralWidget(), startup.homePage());
    QVERIFY(!window.isVisible());

    QTRY_VERIFY(window.isVisible());
    QTRY_COMPARE(window.windowState(), Qt::WindowNoState);
    QCOMPARE(window.size(), QSize(1024, 720));
    QCOMPARE(window.windowTitle(), QStringLiteral("Tessavo"));
    QVERIFY(!(window.windowFlags() & Qt::Tool & ~Qt::Window));
    QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));
    const QPoint screenCentre = window.screen()->availableGeometry().center();
    QVERIFY2((window.frameGeometry().center() - screenCentre).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2")
                            .arg(window.frameGeometry().center().x())
                            .arg(window.frameGeometry().center().y())));
    QTRY_VERIFY(window.isActiveWindow());
    // An empty list costs no PDF worker: they start with the first file's reading, not with the window.
    QVERIFY(services.home.pdfWorkers->processIds().isEmpty());
}

void TestStartup::facilityFailureIsReportedAndStartupGoesOn() {
    QStringList console;
    QStringList registered;
    registerPlatformFacilities(
        {
            {QStringLiteral("first"), [&] { registered << "first"; }},
            {QStringLiteral("file and folder chooser"), [] { throw std::runtime_error("no portal"); }},
            {QStringLiteral("third"), [&] { registered << "third"; }},
        },
        [&console](const QString& line) { console << line; });
    QCOMPARE(registered, (QStringList{"first", "third"}));
    QCOMPARE(console.size(), 1);
    QVERIFY2(console.first().contains(QStringLiteral("file and folder chooser")) &&
                 console.first().contains(QStringLiteral("no portal")) &&
                 console.first().contains(QStringLiteral("may not work as expected")),
             qPrintable(console.first()));
}

void TestStartup::runsReadTheSavedSheetOptions() {
    QTemporaryDir dir;
    ConfigService configService(sourcesIn(dir, "max_file_count: 42\nbatch_page_limit: 5\n"));
    PreferencesService prefs(dir.filePath(QStringLiteral("prefs.ini")));
    blockingWait(prefs.init());
    const AppServices services = systemServices(configService, prefs);
    QCOMPARE(services.home.sheetOptions(), SheetOptions());
    // Read when a run asks, not copied when the services are made.
    const SheetOptions chosen{SheetMode::Vector, true, true, MultiPageMode::EachPageAnInvoice};
    prefs.setSheetOptions(chosen);
    QVERIFY(services.home.sheetOptions() == chosen);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
