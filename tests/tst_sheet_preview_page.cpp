/*
 * Drives the sheet preview through real widgets, with small PDF files written to a temporary
 * folder. Each test builds its own window and state, takes the files in, and then has the state
 * prepare sheets, which the preview shows with their batches. Preparing and rendering go on after
 * the call that starts them, so the tests wait for the prepared run to be Ready, and for a render
 * of the wanted width, before they read captions or pixels. The other tests follow what leaving
 * the preview does to the run, and how the home page opens it.
 */
#include "async/BlockingWait.h"
#include "config/PreferencesService.h"
#include "geometry/A4.h"
#include "home/HomePageState.h"
#include "home/PreparedRun.h"
#include "home/StartQuestions.h"
#include "pages/HomePage.h"
#include "pages/SheetPreviewPage.h"
#include "pages/SheetPreviewView.h"
#include "support/FakeUrlLauncher.h"
#include "support/TestPdf.h"
#include "ui/IconButton.h"
#include "ui/StartButton.h"
#include "workers/PdfWorkerPool.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// Fixed answers, so that a question asked on the way to a preview never waits for a user.
class Answers : public StartQuestions {
public:
    UnreadableAnswer askUnreadable(const QStringList&) override { return UnreadableAnswer::RemoveAndStart; }
    DamagedHistoryAnswer askDamagedHistory(const QString&) override { return DamagedHistoryAnswer::Cancel; }
    PrintedBeforeAnswer askPrintedBefore(const QStringList&) override {
        return PrintedBeforeAnswer::PrintAnyway;
    }
    ManySheetsAnswer askManySheets(qsizetype) override { return ManySheetsAnswer::Start; }
    PrinterProblemAnswer askPrinterProblem(const QString&) override { return PrinterProblemAnswer::Preview; }
};

// The limit is captured by value because the function object outlives this call. It counts sheets
// per batch: with 2, three sheets make batches of two and one.
HomePageState::Facilities facilities(qint64 limit) {
    HomePageState::Facilities f;
    f.maxFileCount = [] { return qint64(100); };
    f.launcher = std::make_shared<FakeUrlLauncher>();
    // No printer: nothing here is meant to print.
    f.previewEnabled = [] { return true; };
    f.batchPageLimit = [limit] { return limit; };
    return f;
}

// The preview page over a state whose list holds `sizes` (width x height in points), one file each.
struct Screen {
    // Members are destroyed in reverse order, so the folder, declared first, outlasts the state
    // that works with the files in it.
    QTemporaryDir dir;
    HomePageState state;
    Answers answers;
    // A test may delete the page itself. The QPointer then turns null, which the test can check
    // and which makes the delete in the destructor harmless.
    QPointer<SheetPreviewPage> page;

    Screen(const QList<QSizeF>& sizes, qint64 limit)
        : state(facilities(limit)) {
        QStringList paths;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            paths.append(dir.filePath(QStringLiteral("f%1.pdf").arg(i)));
            writeFile(paths.constLast(), makePdf({TestPage{sizes[i].width(), sizes[i].height()}}));
        }
        // Waits for the intake to end, so the list is complete and in the order of `sizes` before
        // a test asks for sheets.
        blockingWait(state._processIncomingFiles(paths));
        page = new SheetPreviewPage(state);
        // A fixed size gives the fit-to-page zoom a settled area to work from.
        page->resize(800, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
    }
    // The page goes first, as it was made over the state. The wait then turns the event loop until
    // the run is no longer busy, so that the state is not destroyed in the middle of the making.
    ~Screen() {
        delete page;
        QTRY_VERIFY(!state.preparedRun().isBusy());
    }

    SheetPreviewView* view() const { return page->view(); }
    // The pixel width a render at the view's zoom has.
    int wantedWidth() const {
        // Logical width times the screen's pixel ratio, rounded up: 400.2 at ratio 1 gives 401,
        // and 400.5 at ratio 2 gives 801.
        return int(std::ceil(view()->sheetRect(0).width() * view()->devicePixelRatioF()));
    }
};

// Loads the preferences inside the initialiser list, so that HomePage is constructed with a store
// that is already loaded.
PreferencesService& initialised(PreferencesService& prefs) {
    blockingWait(prefs.init());
    return prefs;
}

// The home page at the window's default size, with preferences of its own.
struct HomeWindow {
    // The order of declaration matters: the folder gives the preferences their path, and the
    // preferences must exist before the home page that receives them.
    QTemporaryDir dir;
    PreferencesService prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    HomePage home;

    HomeWindow()
        : home(facilities(5), initialised(prefs)) {
        home.resize(1024, 720);
        home.show();
    }
};

// Thresholds instead of an exact match leave room for scaling and smoothing. White fails on its
// green and blue.
bool isRed(const QColor& color) {
    return color.red() > 200 && color.green() < 80 && color.blue() < 80;
}

// Four files make three sheets: the first two share one, the A4-sized page takes one alone, and
// the last has no partner left. At two sheets a batch, that is two batches.
const QList<QSizeF> pairsAndALoneSheet{{300, 400}, {300, 400}, {595, 842}, {300, 400}};

} // namespace

class TestSheetPreviewPage : public QObject {
    Q_OBJECT

private slots:
    void showsEachSheetWithItsBatch();
    void zoom();
    void cancelClosesAndLeavesTheList();
    void closingWhileMakingStopsIt();
    void homePageButtonOpensThePreview();
    void startButtonClaimsNothingDuringThePreviewsQuestions();
};

void TestSheetPreviewPage::showsEachSheetWithItsBatch() {
    Screen screen(pairsAndALoneSheet, 2);
    QVERIFY(!screen.page->printButton()->isEnabled());
    QVERIFY(blockingWait(screen.state.previewSheets(screen.answers)));
    QTRY_COMPARE(screen.state.preparedRun().state(), PreparedRun::State::Ready);
    SheetPreviewView* view = screen.view();
    QCOMPARE(view->sheetCount(), 3);
    QCOMPARE(view->caption(0), QStringLiteral("批次_1 · 第 1 张"));
    QCOMPARE(view->caption(1), QStringLiteral("批次_1 · 第 2 张"));
    QCOMPARE(view->caption(2), QStringLiteral("批次_2 · 第 1 张"));
    QVERIFY(screen.page->status()->text().startsWith(QStringLiteral("共 3 张 A4 纸，2 个批次")));
    QVERIFY(screen.page->printButton()->isEnabled());

    // The first sheet, as the workers render it: the pair, one invoice in each half, each with the red
    // square of its top-left corner where the sheet places it.
    QTRY_COMPARE(view->shownPixelWidth(0), screen.wantedWidth());
    // Grabbed only after the render has reached the wanted width, so the colours come from the
    // finished sheet.
    const QImage shot = view->viewport()->grab().toImage();
    const QRectF sheet = view->sheetRect(0);
    // Pixels per point, which turns positions on the paper into positions in the grabbed image.
    // Half an A4 sheet is about 421 points high and the invoice 400, so a probe at 410 falls in
    // the gap between them.
    const double scale = sheet.width() / a4::width;
    QVERIFY(isRed(shot.pixelColor((sheet.topLeft() + QPointF(8, 8)).toPoint())));
    QVERIFY(isRed(shot.pixelColor((sheet.topLeft() + QPointF(8, a4::halfHeight * scale + 8)).toPoint())));
    // Between the two, below the top invoice: the paper.
    QCOMPARE(shot.pixelColor((sheet.topLeft() + QPointF(8, 410 * scale)).toPoint()), QColor(Qt::white));
}

void TestSheetPreviewPage::zoom() {
    Screen screen(pairsAndALoneSheet, 2);
    QVERIFY(blockingWait(screen.state.previewSheets(screen.answers)));
    QTRY_COMPARE(screen.state.preparedRun().state(), PreparedRun::State::Ready);
    SheetPreviewView* view = screen.view();
    QCOMPARE(screen.page->zoomButton()->text(), QStringLiteral("适合页面"));
    QTRY_COMPARE(view->shownPixelWidth(0), screen.wantedWidth());
    // Taken once the render matches the fitted zoom, as the measure that the enlarged render must
    // exceed.
    const int fittedWidth = view->shownPixelWidth(0);

    // Read just before the click: the fit follows the view's size, which the page's layout may still change.
    const double fitted = view->zoomPercent();
    QTest::mouseClick(screen.page->zoomInButton(), Qt::LeftButton);
    QVERIFY(!view->fitsPage());
    // One step multiplies the zoom by 1.25, so a fit of 80 percent becomes 100. Both sides are
    // rounded because the fit is seldom a whole number.
    QCOMPARE(qRound(view->zoomPercent()), qRound(fitted * 1.25));
    QCOMPARE(screen.page->zoomButton()->text(),
             QString::number(std::lround(view->zoomPercent())) + QLatin1Char('%'));
    // The sheet in view is rendered anew, larger.
    const int sheet = view->currentSheet();
    QTRY_COMPARE(view->shownPixelWidth(sheet), screen.wantedWidth());
    QVERIFY(view->shownPixelWidth(sheet) > fittedWidth);

    // The bound of 20 ends the loop even if canZoomOut() never turns false; the comparison with
    // the minimum then fails instead of the test hanging.
    for (int i = 0; i < 20 && view->canZoomOut(); ++i)
        QTest::mouseClick(screen.page->zoomOutButton(), Qt::LeftButton);
    QCOMPARE(qRound(view->zoomPercent()), qRound(SheetPreviewView::minZoomPercent));
    QVERIFY(!screen.page->zoomOutButton()->isEnabled());

    QTest::mouseClick(screen.page->zoomButton(), Qt::LeftButton);
    QVERIFY(view->fitsPage());
    QCOMPARE(screen.page->zoomButton()->text(), QStringLiteral("适合页面"));
    // A whole sheet in view, as large as the view allows: its height or its width fills it.
    const QRectF shown = view->sheetRect(view->currentSheet());
    QVERIFY(shown.top() >= 0 && shown.bottom() <= view->viewport()->height());
    // Sheet and view differ in proportions, so only one dimension need come near the edge; 0.8
    // leaves room for margins.
    QVERIFY(shown.height() > view->viewport()->height() * 0.8 ||
            shown.width() > view->viewport()->width() * 0.8);
}

void TestSheetPreviewPage::cancelClosesAndLeavesTheList() {
    Screen screen(pairsAndALoneSheet, 2);
    // Copies of the list and the log, to show that a cancelled preview changes neither.
    const QList<QueuedFilePtr> before = screen.state.files();
    const QStringList logBefore = screen.state.logs();
    QVERIFY(blockingWait(screen.state.previewSheets(screen.answers)));
    QTRY_COMPARE(screen.state.preparedRun().state(), PreparedRun::State::Ready);
    QSignalSpy closing(screen.page.data(), &SheetPreviewPage::closeRequested);

    QTest::mouseClick(screen.page->cancelButton(), Qt::LeftButton);
    // The page only asks to be closed. Nothing here answers the signal, so the view is still there
    // to be checked for having no sheets.
    QCOMPARE(closing.size(), 1);
    QCOMPARE(screen.state.preparedRun().state(), PreparedRun::State::Empty);
    QCOMPARE(screen.view()->sheetCount(), 0);
    QCOMPARE(screen.state.files(), before);
    QCOMPARE(screen.state.logs(), logBefore);
    QVERIFY(!screen.state.isPrinting());
}

void TestSheetPreviewPage::closingWhileMakingStopsIt() {
    // Twenty-four equal invoices pair up into twelve sheets, and a limit of 1 puts each in a batch
    // of its own.
    Screen screen(QList<QSizeF>(24, QSizeF(300, 400)), 1);
    PreparedRun& prepared = screen.state.preparedRun();
    // The page goes as soon as its first sheet is there: the making has eleven more ahead of it.
    connect(&prepared, &PreparedRun::rowsInserted, this, [&screen] { delete screen.page; });
    const QStringList logBefore = screen.state.logs();
    QVERIFY(blockingWait(screen.state.previewSheets(screen.answers)));
    // The state outlives the page, so the run can still be watched until it has stopped working.
    QTRY_VERIFY(!prepared.isBusy());
    QVERIFY(screen.page.isNull());
    // Stopped, where cancelling a finished preview gives Empty. The sheet already made is dropped
    // as well, hence no rows.
    QCOMPARE(prepared.state(), PreparedRun::State::Stopped);
    QCOMPARE(prepared.rowCount(), 0);
    QCOMPARE(screen.state.files().size(), 24);
    QCOMPARE(screen.state.logs(), logBefore);
}

void TestSheetPreviewPage::homePageButtonOpensThePreview() {
    HomeWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.home));
    HomePage& home = window.home;
    const QTemporaryDir& dir = window.dir;
    QPushButton* button = home.sheetPreviewButton();
    QCOMPARE(button->text(), QStringLiteral("预览排版"));
    // Beside the start button, just before it.
    QCOMPARE(button->parentWidget(), home.startButton()->parentWidget());
    // Both geometries are relative to the same parent, as just checked. Together the two lines
    // demand a gap of less than 24 pixels.
    QVERIFY(button->geometry().right() < home.startButton()->geometry().left());
    QVERIFY(button->geometry().right() > home.startButton()->geometry().left() - 24);

    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    writeFile(path, makePdf({TestPage{}}));
    blockingWait(home.state()._processIncomingFiles({path}));
    // The spy must be in place before the click, or it could miss the signal.
    QSignalSpy opened(&home, &HomePage::sheetPreviewRequested);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(opened.size(), 1);
    QTRY_COMPARE(home.state().preparedRun().state(), PreparedRun::State::Ready);
    home.state().preparedRun().discard();
}

// "预览排版" asks the start's questions, but nothing prints: the start button keeps its words, without
// its turning ring, and is out of reach until the questions are answered.
void TestSheetPreviewPage::startButtonClaimsNothingDuringThePreviewsQuestions() {
    HomeWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.home));
    HomePage& home = window.home;
    const QTemporaryDir& dir = window.dir;
    const QString good = dir.filePath(QStringLiteral("a.pdf"));
    const QString damaged = dir.filePath(QStringLiteral("b damaged.pdf"));
    writeFile(good, makePdf({TestPage{}}));
    // It has a PDF header but no document behind it, so the file is taken in and then found
    // unreadable.
    writeFile(damaged, QByteArray("%PDF-1.4 garbage"));
    blockingWait(home.state()._processIncomingFiles({good, damaged}));
    // The question depends on this verdict, so the click must wait for it. With no check left
    // running, the button's text and icon are settled too and can serve as the idle state.
    QTRY_COMPARE_WITH_TIMEOUT(home.state().unreadableFiles().size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(home.state().plan().checking, 0, 20000);

    StartButton* start = home.startButton();
    const QString idle = start->text();
    // The cache key changes when the icon is replaced by another, so a turning ring would show up
    // here without comparing pixels.
    const qint64 iconBefore = start->icon().cacheKey();
    QStringList shownWhileAsked;
    // Both flags start at the value that fails, so the test cannot pass if the question is never
    // asked.
    bool enabledWhileAsked = true;
    bool iconKept = false;
    home.setUnreadableQuestion([&](const QStringList&) {
        shownWhileAsked.append(start->text());
        enabledWhileAsked = start->isEnabled();
        iconKept = start->icon().cacheKey() == iconBefore;
        return HomePage::UnreadableAnswer::RemoveAndStart;
    });
    QSignalSpy opened(&home, &HomePage::sheetPreviewRequested);
    QTest::mouseClick(home.sheetPreviewButton(), Qt::LeftButton);
    QTRY_COMPARE(opened.size(), 1);
    // Exactly one entry: the question came once, and the button still had its idle words at that
    // moment.
    QCOMPARE(shownWhileAsked, QStringList{idle});
    QVERIFY(iconKept);
    QVERIFY(!enabledWhileAsked);
    QTRY_COMPARE(home.state().preparedRun().state(), PreparedRun::State::Ready);
    // Answered and the sheets made: the start is the user's again, as idle as before.
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), idle);
    QVERIFY(!home.state().isPrinting());
    home.state().preparedRun().discard();
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below it
// for the test to link.
QTEST_MAIN(TestSheetPreviewPage)
#include "tst_sheet_preview_page.moc"
