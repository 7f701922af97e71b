/*
 * Drives the main window with simulated mouse clicks and checks which page covers which, and that
 * the page underneath comes back as it was. init() builds preferences, history and a window for
 * one test and gives them to MyApp::start(), which returns the home page where the clicks begin.
 * Opened pages are looked up by type among the window's children and mostly held in QPointers, so
 * that a closed page is shown to be deleted and not just hidden. cleanup() takes the window down
 * before the preferences and the folder with their file.
 */
#include "AppServices.h"
#include "MyApp.h"
#include "async/BlockingWait.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"
#include "history/HistoryStore.h"
#include "pages/AboutPage.h"
#include "pages/HistoryPage.h"
#include "pages/HomePage.h"
#include "pages/LogPanel.h"
#include "pages/SettingsDialog.h"
#include "support/FakeUrlLauncher.h"
#include "ui/DialogOverlay.h"
#include "ui/IconButton.h"
#include "ui/LinkLabel.h"
#include "ui/SwitchRow.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tessavo;
using tessavo::testing::FakeUrlLauncher;

class TestAppNavigation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aboutPageCoversHomeAndBackShowsItUnchanged();
    void eachOpeningBuildsTheAboutPageAnew();
    void settingsOpenOverTheWindowAndWorkOnTheGivenPreferences();
    void historyOpensFromTheAppBarAndFromAbout();

private:
    // Holds the preference and history files of one test; resetting it deletes the folder with all
    // its content.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<PreferencesService> _prefs;
    // One launcher serves all the tests of this object, so init() must empty its list or counts
    // would carry over from an earlier test.
    std::shared_ptr<FakeUrlLauncher> _launcher = std::make_shared<FakeUrlLauncher>();
    std::unique_ptr<ConfigService> _config;
    std::unique_ptr<AppServices> _services;
    std::unique_ptr<QMainWindow> _window;
    // Not owned here: it is the window's central widget and dies with it, so it may be used only
    // between init() and cleanup().
    HomePage* _home = nullptr;
};

void TestAppNavigation::init() {
    _dir = std::make_unique<QTemporaryDir>();
    _prefs = std::make_unique<PreferencesService>(_dir->filePath(QStringLiteral("prefs.ini")));
    // Loading is asynchronous; it is waited for here so that the pages start on finished
    // preferences.
    blockingWait(_prefs->init());
    _launcher->asked.clear();
    _window = std::make_unique<QMainWindow>();
    _config = std::make_unique<ConfigService>(ConfigService::Sources{{}, {}, {}, [](const QString&) {}});
    HomePageState::Facilities home;
    home.launcher = _launcher;
    home.history = std::make_shared<HistoryStore>(_dir->filePath(QStringLiteral("history.sqlite")));
    _services = std::make_unique<AppServices>(AppServices{*_config, *_prefs, home});
    _home = MyApp::start(*qApp, *_window, *_services);
    _window->resize(1024, 720);
    _window->show();
    // Clicks and isVisible() checks need a window that is really on screen. If this fails, Qt Test
    // does not run the test function.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

// Order matters: the window's pages work on the preferences, and the preferences file lies in the
// folder, so each goes before what it uses.
void TestAppNavigation::cleanup() {
    _window.reset();
    _prefs.reset();
    _dir.reset();
}

void TestAppNavigation::aboutPageCoversHomeAndBackShowsItUnchanged() {
    // Some state of the home screen that must survive the About page: log lines, the log pane shown.
    _home->state()._addLog(QStringLiteral("kept"));
    QTest::mouseClick(_home->logToggle(), Qt::LeftButton);
    QVERIFY(_home->state().showLog());
    // Kept to compare by address later: the same pane must come back, not a new one that looks
    // like it.
    LogPanel* logPanel = _home->logPanel();
    QVERIFY(logPanel && logPanel->isVisible());
    const QStringList logs = _home->state().logs();
    const QRect homePlace = _home->geometry();

    QTest::mouseClick(_home->aboutButton(), Qt::LeftButton);
    QPointer<AboutPage> about = _window->findChild<AboutPage*>();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QVERIFY(!_home->isVisible());
    // The home page's geometry is already in window coordinates; the About page's position is
    // mapped to them, since its parent need not be the window itself.
    QCOMPARE(QRect(about->mapTo(_window.get(), QPoint(0, 0)), about->size()), homePlace);
    // The page lies over the home page and does not replace it: QMainWindow deletes its old
    // central widget when given another.
    QCOMPARE(_window->centralWidget(), _home);

    // The page follows the window while it is shown.
    _window->resize(900, 600);
    QTRY_COMPARE(about->size(), QSize(900, 600));
    QTest::mouseClick(about->link(), Qt::LeftButton);
    QCOMPARE(_launcher->asked.size(), 1); // the launcher given to the application is the page's

    QTest::mouseClick(about->backButton(), Qt::LeftButton);
    // The QPointer turns null on deletion, which may wait for the event loop, hence the retry.
    QTRY_VERIFY(!about);

    // The same home screen, with its widgets and their state, fitted to the window as it is now.
    QCOMPARE(_window->centralWidget(), _home);
    QVERIFY(_home->isVisible());
    QCOMPARE(_home->logPanel(), logPanel);
    QVERIFY(logPanel->isVisible());
    QVERIFY(_home->state().showLog());
    QCOMPARE(_home->state().logs(), logs);
    QTRY_COMPARE(_home->size(), QSize(900, 600));
}

void TestAppNavigation::eachOpeningBuildsTheAboutPageAnew() {
    QTest::mouseClick(_home->aboutButton(), Qt::LeftButton);
    QPointer<AboutPage> first = _window->findChild<AboutPage*>();
    QVERIFY(first);
    QTest::mouseClick(first->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!first);
    // Finding none left is what proves the rebuild. Comparing addresses would not, as a new page
    // can land in the memory of the old one.
    QVERIFY(!_window->findChild<AboutPage*>());

    QTest::mouseClick(_home->aboutButton(), Qt::LeftButton);
    auto* second = _window->findChild<AboutPage*>();
    QVERIFY(second);
    QVERIFY(second->isVisible());
}

void TestAppNavigation::settingsOpenOverTheWindowAndWorkOnTheGivenPreferences() {
    QTest::mouseClick(_home->settingsButton(), Qt::LeftButton);
    QPointer<SettingsDialog> dialog = _window->findChild<SettingsDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->overlay()->geometry(), _window->rect());

    QTest::mouseClick(dialog->previewRow(), Qt::LeftButton);
    // Read from the test's own service and before OK is clicked, so the click on the row must
    // reach that very object at once.
    QVERIFY(_prefs->enablePreviewMode());
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog);
    QVERIFY(_home->isVisible());
}

void TestAppNavigation::historyOpensFromTheAppBarAndFromAbout() {
    // From the app bar, over the home screen; back shows it again.
    QTest::mouseClick(_home->historyButton(), Qt::LeftButton);
    QPointer<HistoryPage> history = _window->findChild<HistoryPage*>();
    QVERIFY(history && history->isVisible());
    QVERIFY(!_home->isVisible());
    QTest::mouseClick(history->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!history);
    QVERIFY(_home->isVisible());

    // From the About page's "历史记录" row, over the About page; back returns to it.
    QTest::mouseClick(_home->aboutButton(), Qt::LeftButton);
    QPointer<AboutPage> about = _window->findChild<AboutPage*>();
    QVERIFY(about);
    QTest::mouseClick(about->historyLink(), Qt::LeftButton);
    history = _window->findChild<HistoryPage*>();
    QVERIFY(history && history->isVisible());
    QVERIFY(!about->isVisible());
    QTest::mouseClick(history->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!history);
    // A non-null pointer shows that the About page stayed alive under the history page instead of
    // being built again.
    QVERIFY(about && about->isVisible());
}

QTEST_MAIN(TestAppNavigation)
#include "tst_app_navigation.moc"
