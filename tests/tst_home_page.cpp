/*
 * Drives a complete home page as a user would, with synthesised mouse, key and drag events, then
 * reads back what the widgets, the page's state and its log show. Most tests build a `Screen`: a
 * temporary folder, preferences, a page over them and a `HeldPrinter`. Files enter through
 * `_processIncomingFiles` or a drop. A click on the start button leads through the page's
 * questions, which tests answer with lambdas, to `printPdf`, where the run stays until the test
 * ends its job. Much of this goes through the event loop, so the usual order is to wait for the
 * job, end it, then wait for `isPrinting()` to turn false.
 */
#include "CloseGuard.h"
#include "async/BlockingWait.h"
#include "async/Tasks.h"
#include "config/PreferencesService.h"
#include "history/HistoryStore.h"
#include "home/FileListModel.h"
#include "invoices/ContentHash.h"
#include "pages/FileListPane.h"
#include "pages/FileRowDelegate.h"
#include "pages/HomePage.h"
#include "pages/LogPanel.h"
#include "pages/PreviewPane.h"
#include "pages/RunProgressView.h"
#include "pages/StatusLine.h"
#include "printing/PrintService.h"
#include "protocol/MessageError.h"
#include "support/BatchReader.h"
#include "support/FakeFileChooser.h"
#include "support/FakeUrlLauncher.h"
#include "support/HistoryLock.h"
#include "support/HostilePdf.h"
#include "support/TestPdf.h"
#include "ui/DropArea.h"
#include "ui/ElidedLabel.h"
#include "ui/IconButton.h"
#include "ui/StartButton.h"
#include "ui/WeightedSplitter.h"
#include "workers/PdfWorkerPool.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTreeView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// Stands in for the printer: each job waits until the test ends it.
class HeldPrinter : public PrintService {
public:
    // Jobs not yet ended by `finishAll`. QPromise can be moved but not copied, hence the shared
    // pointers in a QList. Tests take a size of 1 as "the batch has reached the printer", so the
    // list must be empty before the next run for that wait to mean a new job.
    QList<std::shared_ptr<QPromise<PrintOutcome>>> jobs;
    // Unlike `jobs`, this outlives `finishAll` and grows from run to run. A test that looks at one
    // run's PDF clears it first.
    QList<QByteArray> printed; // every job's PDF, in order
    QString problem;           // what keeps it from taking jobs; empty: ready
    QStringList checked;       // the printers asked about, by name (empty: the default)

    // Answers with a finished future holding `problem` as it stands at the call, so a test can
    // change the printer's condition between two clicks.
    QFuture<QString> printerProblem(const QString& printer) override {
        checked.append(printer);
        return QtFuture::makeReadyFuture(problem);
    }

    // Hands back a future that stays unfinished, which keeps the run in its printing state for as
    // long as a test wants to look at it.
    QFuture<PrintOutcome> printPdf(const QByteArray& pdf, const PrintRequest&) override {
        printed.append(pdf);
        auto job = std::make_shared<QPromise<PrintOutcome>>();
        job->start();
        // The list keeps the promise alive: a QPromise destroyed before finish() cancels its
        // future, and the run would see its job end by itself.
        jobs.append(job);
        return job->future();
    }
    // Ends the waiting jobs as successes and empties the list, so the next run's job is again the
    // first and sole entry.
    void finishAll() {
        for (const auto& job : std::as_const(jobs)) {
            // The result goes in before finish(), since a finished promise takes no more results.
            job->addResult(PrintOutcome{true, {}});
            job->finish();
        }
        jobs.clear();
    }
};

// Real PDF workers, but fakes for the file chooser and the URL launcher, so no dialog or outside
// program opens. Without `prefs` the printer name and the sheet options stay at the defaults of
// `Facilities`; a caller may then set its own, as eachRunTakesTheSheetOptionsOfItsStart does.
HomePageState::Facilities screenFacilities(const std::shared_ptr<PrintService>& printer,
                                           const PdfWorkerLimits& limits = {},
                                           const std::shared_ptr<HistoryStore>& history = {},
                                           PreferencesService* prefs = nullptr) {
    HomePageState::Facilities f;
    f.pdfWorkers = std::make_shared<PdfWorkerPool>(limits);
    f.chooser = std::make_shared<FakeFileChooser>();
    f.maxFileCount = [] { return qint64(100); };
    f.printService = printer;
    // Off, so that a run goes to the held printer unless the answer to a question turns that one
    // run into a preview.
    f.previewEnabled = [] { return false; };
    f.batchPageLimit = [] { return qint64(5); };
    f.launcher = std::make_shared<FakeUrlLauncher>();
    f.temporaryFolder = [] { return QDir::tempPath(); };
    // As the application sets them up: the history, duplicates skipped, the printer saved in `prefs`.
    f.history = history;
    f.skipDuplicates = history != nullptr;
    if (prefs) {
        // Both lambdas read the preferences at each call, so a change made by a test counts from
        // the next call on. They hold a bare pointer: the preferences must outlive the page that
        // uses these facilities.
        f.printer = [prefs] { return prefs->printerName(); };
        f.sheetOptions = [prefs] { return prefs->sheetOptions(); };
    }
    return f;
}

// A home page in a shown 1024 x 720 window over a folder of real one-page PDFs.
struct Screen {
    // Declaration order matters in this struct. Members are built from top to bottom and destroyed
    // in reverse: the folder must exist before the preferences and the history take paths in it,
    // and the page must be gone before the preferences, the history and the folder are.
    QTemporaryDir dir;
    std::shared_ptr<HeldPrinter> printer = std::make_shared<HeldPrinter>();
    PreferencesService prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    // The value itself is of no use; the member is there to run init() after `prefs` is built and
    // before `page` is. The constructor's body would be too late, as the page exists by then.
    const bool prefsLoaded = [this] {
        blockingWait(prefs.init()); // the status line reads the printer from them as the page is made
        return true;
    }();
    std::shared_ptr<HistoryStore> history;
    HomePage page;
    // Checks every change of the file list model against the rules of Qt's item models.
    QAbstractItemModelTester modelTester{page.findChild<QTreeView*>(QStringLiteral("fileList"))->model(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest};
    // The same rules checked on the log's model, which the state owns. In QtTest mode a broken
    // rule counts as a failure of the running test.
    QAbstractItemModelTester logTester{&page.state().log(),
                                       QAbstractItemModelTester::FailureReportingMode::QtTest};

    // `historyBytes`: what the history's file holds before the page opens it; null for no such file.
    // A short busy timeout: a test that holds the history's lock waits for no more than that.
    explicit Screen(const PdfWorkerLimits& limits = {}, bool withHistory = false,
                    const QByteArray& historyBytes = {})
        : history(withHistory ? [this, &historyBytes] {
            // isNull(), not isEmpty(): a default QByteArray means no file, while an empty but
            // non-null one would still create an empty file. The file has to be in place before
            // the store is constructed on its path.
            if (!historyBytes.isNull())
                writeFile(dir.filePath(QStringLiteral("history.sqlite")), historyBytes);
            return std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("history.sqlite")),
                                                  std::chrono::milliseconds(100));
        }()
                              : nullptr)
        , page(screenFacilities(printer, limits, history, &prefs), prefs) {
        // The clicks and size checks depend on real geometry. A window of fixed size, shown and
        // exposed, gives the child widgets their final places before the first test step.
        page.resize(1024, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }

    HomePageState& state() { return page.state(); }

    // Writes the file into the folder and returns its path without queueing it. The same name
    // again overwrites the same path, which is how noticesReachTheStatusLine offers one file
    // twice.
    QString pdf(const QString& name, const QByteArray& bytes = makePdf({TestPage{}})) const {
        const QString path = dir.path() + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }

    // Writes all the files first and hands them over in one call, in the order given. On return
    // they are in the list, but their checks by the workers may still be running: wait on
    // `plan().checking` where that matters.
    void queue(const QStringList& names) {
        QStringList paths;
        for (const QString& name : names)
            paths.append(pdf(name));
        blockingWait(state()._processIncomingFiles(paths));
    }
    // For a file whose contents matter. Several calls in a row fix the order of the rows.
    void queueFile(const QString& name, const QByteArray& bytes) {
        blockingWait(state()._processIncomingFiles({pdf(name, bytes)}));
    }

    QTreeView* list() const { return page.fileList()->list(); }
    // In viewport coordinates, as visualRect() gives them. That is why the clicks below go to
    // list()->viewport() and not to the list itself.
    QRect row(int i) const { return list()->visualRect(list()->model()->index(i, 0)); }
    void tapRow(int i) { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row(i).center()); }
    // The bin is not a widget to click on: its place within the row comes from the delegate's own
    // geometry function, so the test follows a change of layout.
    void tapDelete(int i) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          FileRowDelegate::deleteButtonRect(row(i)).center());
    }
    // Asks the model, not the view's selection: the mark is data that the model derives for its
    // rows.
    bool rowMarked(int i) const {
        return list()->model()->index(i, 0).data(FileListModel::SelectedRole).toBool();
    }
};

// Plays a whole drag: the enter event first, as the platform would send it, then the drop at the
// same point. sendEvent() returns after the target has handled the event, so `data` may live on
// this stack; whatever the target needs later, it must have taken by then.
void dropUrls(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
}

} // namespace

// QTest runs the private slots in the order declared here. A slot ending in `_data` is no test: it
// fills the table for the slot of the same name, which then runs once for each row with a new
// `Screen` or layout.
class TestHomePage : public QObject {
    Q_OBJECT

private slots:
    void emptyScreen();
    void logToggleShowsThePaneBelow();
    void rowsSelectionAndRemoval();
    void previewKeepsItsViewerForTheSameFile();
    void previewPagesThroughAFile();
    void previewShowsWhyAFileCannotBeOpened_data();
    void previewShowsWhyAFileCannotBeOpened();
    void clearEmptiesTheList();
    void dragHighlightAndDrop();
    void onlyTheBodyTakesDrops();
    void logPane();
    void dividersKeepTheirLimits_data();
    void dividersKeepTheirLimits();
    void longNamesAreCut();
    void startButtonFollowsTheRun();
    void emptyListDoesNotStartARun();
    void failedRunEnablesTheButtonAgain();
    void keyboardMovesTheSelectionAndRemoves();
    void failedBatchShowsInTheStatusLineAndOpensTheLog();
    void closeAsksDuringARun();
    void unknownEndAndUnrecordedBatchInTheStatusLine();
    void printerProblemIsAskedFirst();
    void printedBeforeRowsAndTheQuestion_data();
    void printedBeforeRowsAndTheQuestion();
    void statusLineNamesThePrinterChecked();
    void eachRunTakesTheSheetOptionsOfItsStart();
    void rowsShowTheirCheckAndTheHeaderThePlan();
    void unreadableFilesAreAskedAboutFirst();
    void manySheetsAreAskedAbout();
    void damagedHistoryIsAskedAbout_data();
    void damagedHistoryIsAskedAbout();
    void rowLayoutLeavesTheNameItsRoom_data();
    void rowLayoutLeavesTheNameItsRoom();
    void startWaitsForTheChecks();
    void skippingEveryPrintedFileSaysSo();
    void noticesReachTheStatusLine();
};

// Before any file is queued the hint stands where the list would be, and the clear button and the
// log are hidden. The start button is live all the same, because the press itself reports the
// missing files (see emptyListDoesNotStartARun).
void TestHomePage::emptyScreen() {
    Screen s;
    QCOMPARE(s.page.fileList()->title()->text(), QStringLiteral("文件列表 (0)"));
    QVERIFY(s.page.fileList()->hint()->isVisible());
    QCOMPARE(s.page.fileList()->hint()->text(), QStringLiteral("拖拽 PDF 文件到此处"));
    QVERIFY(!s.list()->isVisible());
    QVERIFY(!s.page.fileList()->clearButton()->isVisible());
    QCOMPARE(s.page.preview()->currentWidget(), s.page.preview()->placeholder());
    QVERIFY(s.page.preview()->placeholder()->findChild<QLabel*>(QStringLiteral("previewHint"))->text() ==
            QStringLiteral("选择左侧文件以预览"));
    QVERIFY(!s.page.logPanel()->isVisible());

    // The log's clear button is in a hidden pane at this point; a tooltip can be read regardless
    // of that.
    const QList<std::pair<QAbstractButton*, QString>> tips{
        {s.page.settingsButton(), "设置"},
        {s.page.logToggle(), "显示日志"},
        {s.page.aboutButton(), "关于"},
        {s.page.fileList()->addFileButton(), "添加文件"},
        {s.page.fileList()->addFolderButton(), "添加文件夹"},
        {s.page.logPanel()->clearButton(), "清空日志"},
    };
    for (const auto& [button, tip] : tips)
        QCOMPARE(button->toolTip(), tip);
    QCOMPARE(s.page.startButton()->text(), QStringLiteral("开始打印"));
    QVERIFY(s.page.startButton()->isEnabled()); // also with an empty list
}

// Two clicks, there and back: the pane, the button's tooltip and the place of the pane have to
// follow both.
void TestHomePage::logToggleShowsThePaneBelow() {
    Screen s;
    s.state()._addLog(QStringLiteral("written while hidden"));
    QTest::mouseClick(s.page.logToggle(), Qt::LeftButton);
    QVERIFY(s.page.logPanel()->isVisible());
    QCOMPARE(s.page.logToggle()->toolTip(), QStringLiteral("隐藏日志"));
    // A log line starts with a stamp of 11 characters, a length that logPane checks; mid(11)
    // leaves the message, which does not depend on the clock. The line was written while the pane
    // was hidden and still has to be there.
    QCOMPARE(s.page.logPanel()->view()->document()->firstBlock().text().mid(11),
             QStringLiteral("written while hidden"));
    QVERIFY(s.page.logPanel()->geometry().top() > s.page.horizontalSplit()->geometry().bottom());
    // The shares before anyone has moved a divider: 0.8 of the height for the main content, 0.3 of
    // the width for the file list. The tolerance allows for the handle and for rounding to whole
    // pixels.
    QVERIFY(qAbs(s.page.verticalSplit()->firstFraction() - 0.8) < 0.01);
    QVERIFY(qAbs(s.page.horizontalSplit()->firstFraction() - 0.3) < 0.01);

    QTest::mouseClick(s.page.logToggle(), Qt::LeftButton);
    QVERIFY(!s.page.logPanel()->isVisible());
    QCOMPARE(s.page.logToggle()->toolTip(), QStringLiteral("显示日志"));
}

// Rows move up as files go, so the three deletions all hit row 0: first a.pdf, then b.pdf, which
// is the selected one, then c.pdf.
void TestHomePage::rowsSelectionAndRemoval() {
    Screen s;
    s.queue({"a.pdf", "b.pdf", "c.pdf"});
    QCOMPARE(s.page.fileList()->title()->text(), QStringLiteral("文件列表 (3)"));
    QVERIFY(s.list()->isVisible());
    QVERIFY(s.page.fileList()->clearButton()->isVisible());
    QCOMPARE(s.page.fileList()->clearButton()->text(), QStringLiteral("Clear"));

    s.tapRow(1);
    QCOMPARE(s.state().selectedFile(), s.state().files()[1]);
    QVERIFY(!s.rowMarked(0) && s.rowMarked(1) && !s.rowMarked(2));
    QCOMPARE(s.page.preview()->header()->text(), QStringLiteral("b.pdf"));

    // Removing another file leaves the selection and its viewer alone.
    const QPointer<PdfPageView> viewer = s.page.preview()->viewer();
    // The marked row changes its index from 1 to 0 here while the selection stays on the same
    // file, so the mark must follow the file and not the position.
    s.tapDelete(0);
    QCOMPARE(s.state().logs().last().mid(11), QStringLiteral("已删除: a.pdf (剩余: 2)"));
    QCOMPARE(s.page.fileList()->title()->text(), QStringLiteral("文件列表 (2)"));
    QVERIFY(s.rowMarked(0));
    QCOMPARE(s.page.preview()->viewer(), viewer.data());

    // Removing the selected file empties the preview.
    s.tapDelete(0);
    QCOMPARE(s.state().selectedFile(), nullptr);
    QCOMPARE(s.page.preview()->currentWidget(), s.page.preview()->placeholder());
    // A QPointer turns null once its object is destroyed: the viewer is really gone when the click
    // returns, not just hidden behind the placeholder.
    QVERIFY(viewer.isNull());
    // Row 0 is c.pdf by now. The selection does not pass on to a neighbour.
    QVERIFY(!s.rowMarked(0));

    s.tapDelete(0);
    QCOMPARE(s.state().logs().last().mid(11), QStringLiteral("已删除: c.pdf (剩余: 0)"));
    QVERIFY(!s.page.fileList()->clearButton()->isVisible());
    QVERIFY(s.page.fileList()->hint()->isVisible());
}

// Building a viewer means loading and rendering the file again, so it has to survive whatever does
// not change the selected file.
void TestHomePage::previewKeepsItsViewerForTheSameFile() {
    Screen s;
    s.queue({"a.pdf", "b.pdf"});
    s.tapRow(0);
    // A QPointer, so that the checks below can tell a viewer that was destroyed from one that is
    // merely no longer shown.
    const QPointer<PdfPageView> first = s.page.preview()->viewer();
    QVERIFY(first);
    QCOMPARE(s.page.preview()->viewerKey(), s.state().files()[0]->path());
    // The page count and the pictures arrive later, through the event loop. Waiting for both makes
    // sure that the viewer kept below is one that has finished loading.
    QTRY_COMPARE(first->pageCount(), 1);
    QTRY_VERIFY(first->shownPixelWidth(0) > 0);

    // Rebuilds for other reasons keep it.
    s.state()._addLog(QStringLiteral("x"));
    s.state().toggleLog();
    // A click on the row that is selected already must not count as a new selection.
    s.tapRow(0);
    QCOMPARE(s.page.preview()->viewer(), first.data());

    // A, then B, then A again: each gets a fresh viewer.
    s.tapRow(1);
    // The old viewer is destroyed on the change of file, so coming back to a.pdf below cannot find
    // it again.
    QVERIFY(first.isNull());
    const QPointer<PdfPageView> second = s.page.preview()->viewer();
    QCOMPARE(s.page.preview()->viewerKey(), s.state().files()[1]->path());
    s.tapRow(0);
    QVERIFY(second.isNull());
    QVERIFY(s.page.preview()->viewer());
}

void TestHomePage::previewPagesThroughAFile() {
    Screen s;
    // Two pages 300 wide and one 600 wide: fitting to the width goes by the widest, so the first
    // two fill half of it.
    s.queueFile(QStringLiteral("three.pdf"), makePdf({{300, 400}, {300, 400}, {600, 400}}));
    s.tapRow(0);
    PreviewPane* preview = s.page.preview();
    PdfPageView* viewer = preview->viewer();
    QTRY_COMPARE(preview->pageLabel()->text(), QStringLiteral("第 1 / 3 页"));
    QVERIFY(!preview->previousButton()->isEnabled());
    QVERIFY(preview->nextButton()->isEnabled());

    // Fitted to the width: the widest page spans the view, less its margins, at the display's pixel ratio.
    QCOMPARE(preview->zoomButton()->text(), QStringLiteral("适合宽度"));
    // 24 pixels of margin come off the viewport, and page 1 is half as wide as the widest page. A
    // viewport of 624 pixels gives (624 - 24) / 2 = 300 at a ratio of 1, and 600 at a ratio of 2.
    const int fitted = qRound((viewer->viewport()->width() - 24.0) / 2 * viewer->devicePixelRatioF());
    QTRY_COMPARE(viewer->shownPixelWidth(0), fitted);

    // The label changes within the click, so a plain comparison will do. The picture of a page is
    // rendered later, and needs a QTRY_ wait.
    QTest::mouseClick(preview->nextButton(), Qt::LeftButton);
    QCOMPARE(preview->pageLabel()->text(), QStringLiteral("第 2 / 3 页"));
    QTest::mouseClick(preview->nextButton(), Qt::LeftButton);
    QCOMPARE(preview->pageLabel()->text(), QStringLiteral("第 3 / 3 页"));
    // Third page of three: the end of the file disables the button, just as page 1 did for the
    // previous button.
    QVERIFY(!preview->nextButton()->isEnabled());
    QTRY_VERIFY(viewer->shownPixelWidth(2) > 0);
    QTest::mouseClick(preview->previousButton(), Qt::LeftButton);
    QCOMPARE(preview->pageLabel()->text(), QStringLiteral("第 2 / 3 页"));

    // Zooming in renders the page in sight anew, larger; the zoom button brings the fitted width back.
    const int before = viewer->shownPixelWidth(1);
    QTest::mouseClick(preview->zoomInButton(), Qt::LeftButton);
    QVERIFY(!viewer->fitsWidth());
    // The last percent sign has no digit after it, so arg() leaves it as it is: a zoom of 124.6
    // reads "125%". The button shows the rounded value, the viewer keeps the exact one.
    QCOMPARE(preview->zoomButton()->text(), QStringLiteral("%1%").arg(qRound(viewer->zoomPercent())));
    // Zooming changes the size of what is shown, not the page the user is on.
    QCOMPARE(preview->pageLabel()->text(), QStringLiteral("第 2 / 3 页"));
    QTRY_VERIFY(viewer->shownPixelWidth(1) > before);
    QTest::mouseClick(preview->zoomButton(), Qt::LeftButton);
    QVERIFY(viewer->fitsWidth());
    QCOMPARE(preview->zoomButton()->text(), QStringLiteral("适合宽度"));
    // Back to exactly the width from before the zoom, once the page has been rendered again.
    QTRY_COMPARE(viewer->shownPixelWidth(1), before);
}

// `cause` is the part of the error text between "PdfException: " and the path. The second row
// names 1.5 s, the time limit that the test sets for its workers: the two must be changed
// together.
void TestHomePage::previewShowsWhyAFileCannotBeOpened_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("cause");
    QTest::addRow("damaged") << QByteArray("%PDF-1.4 garbage") << "not a PDF file, or the file is damaged";
    // The window never waits for the file: it stays usable while a worker hangs on it.
    QTest::addRow("hangs the PDF engine") << deepPageTreePdf(1025) << "measuring took longer than 1.5 s";
}

void TestHomePage::previewShowsWhyAFileCannotBeOpened() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cause);

    PdfWorkerLimits limits;
    // Short, so that the file which hangs the engine is given up soon; the limit also appears in
    // the message expected for it.
    limits.timeLimit = std::chrono::milliseconds(1500);
    Screen s(limits);
    s.queueFile(QStringLiteral("bad.pdf"), bytes);
    s.tapRow(0);
    PdfPageView* viewer = s.page.preview()->viewer();
    QVERIFY(viewer);
    // Clicked right after the file was opened, with no wait for the worker: the page has to react
    // while the file is still being measured.
    QTest::mouseClick(s.page.logToggle(), Qt::LeftButton);
    QVERIFY(s.state().showLog());

    // The test builds the text from the path as the state holds it, so it does not matter how the
    // temporary folder is spelled.
    const QString expected =
        QStringLiteral("PdfException: %1, path = '%2'").arg(cause, s.state().files()[0]->path());
    // 30 s is far beyond the time limit of 1.5 s, to leave room for a slow machine; the wait ends
    // as soon as the text fits.
    QTRY_COMPARE_WITH_TIMEOUT(viewer->errorText(), expected, 30000);
    // With no page to show there is nothing to step through or enlarge, so the label stays empty
    // and the buttons are off.
    QCOMPARE(viewer->pageCount(), 0);
    QVERIFY(s.page.preview()->pageLabel()->text().isEmpty());
    QVERIFY(!s.page.preview()->nextButton()->isEnabled());
    QVERIFY(!s.page.preview()->zoomInButton()->isEnabled());
}

void TestHomePage::clearEmptiesTheList() {
    Screen s;
    s.queue({"a.pdf", "b.pdf"});
    // A selection is made first, so that clearing also has to drop the selected file and empty the
    // preview.
    s.tapRow(1);
    QTest::mouseClick(s.page.fileList()->clearButton(), Qt::LeftButton);
    QVERIFY(s.state().files().isEmpty());
    QCOMPARE(s.state().selectedFile(), nullptr);
    QCOMPARE(s.state().logs().last().mid(11), QStringLiteral("已清空文件列表"));
    QCOMPARE(s.page.fileList()->title()->text(), QStringLiteral("文件列表 (0)"));
    QVERIFY(!s.page.fileList()->clearButton()->isVisible());
    QCOMPARE(s.page.preview()->currentWidget(), s.page.preview()->placeholder());
}

void TestHomePage::dragHighlightAndDrop() {
    Screen s;
    DropArea* body = s.page.body();
    QMimeData data;
    // Writes a.pdf into the folder but does not queue it. The folder dropped below then holds a
    // file that the list has not seen.
    data.setUrls({QUrl::fromLocalFile(s.pdf("a.pdf"))});
    QDragEnterEvent enter(body->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(body, &enter);
    QVERIFY(s.state().isDragging());
    QVERIFY(body->isHighlighted());
    // The drag goes away without a drop: the highlight ends, and nothing is queued or logged.
    QDragLeaveEvent leave;
    QApplication::sendEvent(body, &leave);
    QVERIFY(!s.state().isDragging());
    QVERIFY(!body->isHighlighted());
    QVERIFY(s.state().logs().isEmpty());

    // Set up before the drop, so that a signal sent while the drop is being handled is counted
    // too.
    QSignalSpy handled(&s.state(), &HomePageState::dropHandled);
    // The folder contains b.pdf as well, so one drop offers the same file twice, once by itself
    // and once through the folder.
    dropUrls(body, {QUrl::fromLocalFile(s.pdf("b.pdf")), QUrl::fromLocalFile(s.dir.path())});
    QVERIFY(!s.state().isDragging());
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, 10000); // may have come before the wait
    // b.pdf first, then the folder: its a.pdf is new, its b.pdf known by then.
    QCOMPARE(s.state().files().size(), 2);
    QCOMPARE(s.state().files()[0]->path(), s.dir.path() + QStringLiteral("/b.pdf"));
    QStringList messages;
    for (const QString& line : s.state().logs())
        messages.append(line.mid(11));
    // The counts cover the whole drop: b.pdf and a.pdf are new, which makes 2, and the b.pdf found
    // again in the folder is the 1 duplicate.
    QCOMPARE(messages, (QStringList{"已添加 2 个新文件 (总计: 2 个)", "跳过 1 个重复文件"}));
}

void TestHomePage::onlyTheBodyTakesDrops() {
    // The platform hands a drag to the innermost widget that accepts drops: any other taker inside the
    // window (the app bar, a text view, the PDF viewer) would swallow drops meant for the body.
    Screen s;
    // A file selected and the log open, so that the PDF viewer and the log's text view exist and
    // are part of the search below.
    s.queue({"a.pdf"});
    s.tapRow(0);
    s.state().toggleLog();
    QStringList takers;
    for (QWidget* w : s.page.findChildren<QWidget*>()) {
        if (w->acceptDrops())
            takers.append(w->objectName());
    }
    QCOMPARE(takers, QStringList{"dropArea"});
}

void TestHomePage::logPane() {
    Screen s;
    s.state().toggleLog();
    LogPanel* panel = s.page.logPanel();
    QPlainTextEdit* view = panel->view();
    QCOMPARE(view->font().family(), QStringLiteral("monospace"));
    QCOMPARE(view->font().pixelSize(), 11);
    // Lightness runs from 0 to 255: the background has to be in the darkest quarter and the text
    // in the lightest, whatever the exact colours.
    QVERIFY(view->palette().color(QPalette::Base).lightness() < 64);
    QVERIFY(view->palette().color(QPalette::Text).lightness() > 192);
    // With no interaction flags the text can be neither selected nor edited.
    QCOMPARE(view->textInteractionFlags(), Qt::NoTextInteraction);

    // A message starting with a line break: the stamp alone on the entry's first row.
    s.state()._addLog(QStringLiteral("\n生成了 2 个批次"));
    // One entry, two blocks: the line break inside the message starts a new block instead of being
    // shown within one.
    QCOMPARE(view->document()->blockCount(), 2);
    QCOMPARE(view->document()->firstBlock().text().size(), 11);
    QCOMPARE(view->document()->lastBlock().text(), QStringLiteral("生成了 2 个批次"));

    // Lines added while scrolled to the top leave the view at the top.
    for (int i = 0; i < 300; ++i)
        s.state()._addLog(QStringLiteral("line %1").arg(i));
    // The two blocks of the first entry and 300 lines make 302.
    QCOMPARE(view->document()->blockCount(), 302);
    QScrollBar* bar = view->verticalScrollBar();
    // Without something to scroll, a bar at 0 would prove nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    // ... and at any other place too: there is no automatic scrolling.
    bar->setValue(bar->maximum());
    // The place is noted before another line arrives. That line raises the maximum, and the value
    // has to stay at the old bottom.
    const int bottom = bar->value();
    s.state()._addLog(QStringLiteral("one more"));
    QCOMPARE(bar->value(), bottom);

    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    QVERIFY(s.state().logs().isEmpty());
    QCOMPARE(view->document()->toPlainText(), QString());
    s.state()._addLog(QStringLiteral("after clearing"));
    // An empty document still has one empty block. The first line after clearing has to fill it,
    // not follow below a blank row.
    QCOMPARE(view->document()->blockCount(), 1);
    QCOMPARE(view->document()->firstBlock().text().mid(11), QStringLiteral("after clearing"));
}

// The fraction is the first pane's share of the splitter. Dragging towards the end meets that
// pane's upper limit, dragging towards the start its lower one.
void TestHomePage::dividersKeepTheirLimits_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("towards"); // -1 start, +1 end
    QTest::addColumn<double>("fraction");
    QTest::addRow("file list at most 0.9") << false << +1 << 0.9;
    QTest::addRow("file list at least 0.1") << false << -1 << 0.1;
    QTest::addRow("main content at most 0.9") << true << +1 << 0.9;
    QTest::addRow("main content at least 0.2") << true << -1 << 0.2;
}

void TestHomePage::dividersKeepTheirLimits() {
    QFETCH(bool, vertical);
    QFETCH(int, towards);
    QFETCH(double, fraction);
    Screen s;
    s.state().toggleLog();
    WeightedSplitter* split = vertical ? s.page.verticalSplit() : s.page.horizontalSplit();
    // Handle 1 lies between the first pane and the second; QSplitter keeps handle 0 hidden.
    QSplitterHandle* handle = split->handle(1);
    QCOMPARE(split->handleWidth(), 12);

    // Drag the divider far past the end of the pane.
    const QPoint from = handle->rect().center();
    // 2000 pixels is more than either side of the 1024 x 720 window, so it is the limit that stops
    // the divider and not the end of the drag.
    const QPoint far = from + (vertical ? QPoint(0, towards * 2000) : QPoint(towards * 2000, 0));
    // Press, move and release are built by hand because a drag needs the left button held during
    // the move. Positions are in the handle's own coordinates, with the global ones beside them.
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(handle, &press);
    // A move is caused by no button, hence NoButton, but it names the left one as held; without
    // that it would be a plain hover.
    QMouseEvent move(QEvent::MouseMove, far, handle->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, far, handle->mapToGlobal(far), Qt::LeftButton, {}, {});
    QApplication::sendEvent(handle, &release);
    // On a failure the message tells where the divider really stopped.
    QVERIFY2(qAbs(split->firstFraction() - fraction) < 0.01,
             qPrintable(QString::number(split->firstFraction())));

    // A rebuild keeps where the user put it.
    s.state()._addLog(QStringLiteral("x"));
    QVERIFY(qAbs(split->firstFraction() - fraction) < 0.01);
}

void TestHomePage::longNamesAreCut() {
    Screen s;
    // 120 letters are too wide for the preview's header in this window, so the name has to be cut.
    const QString name = QString(120, QLatin1Char('n')) + QStringLiteral(".pdf");
    s.queue({name});
    s.tapRow(0);
    ElidedLabel* header = s.page.preview()->header();
    // text() keeps the full name; the cut exists just in what is shown, and ends with an ellipsis
    // (U+2026).
    QCOMPARE(header->text(), name);
    QVERIFY(header->shownText().endsWith(QChar(0x2026)));
    QVERIFY(header->fontMetrics().horizontalAdvance(header->shownText()) <= header->width());
}

namespace {
// The log's messages, oldest first, without their 11-character stamps. A message that begins with
// a line break keeps it, which is why several expected texts start with "\n".
QStringList messagesOf(HomePageState& state) {
    QStringList messages;
    for (const QString& line : state.logs())
        messages.append(line.mid(11));
    return messages;
}
} // namespace

void TestHomePage::startButtonFollowsTheRun() {
    Screen s;
    s.queue({"a.pdf", "b.pdf"});
    // The list holds shared pointers, so the comparison after the run asks for the very same
    // entries in the same order, not just for equal names.
    const QList<QueuedFilePtr> before = s.state().files();
    // Queueing logs messages of its own. Cleared here, so that first() below is the first message
    // of the run.
    s.state().clearLogs();
    StartButton* start = s.page.startButton();

    QTest::mouseClick(start, Qt::LeftButton);
    // A job in the list means that both files have been read and laid out and the batch has been
    // handed over. The run now rests until finishAll().
    QTRY_COMPARE_WITH_TIMEOUT(s.printer->jobs.size(), 1, 20000);
    // While the batch is at the printer: disabled, "打印中..." and a turning ring; everything else works.
    QVERIFY(s.state().isPrinting());
    QVERIFY(!start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("打印中..."));
    const QImage ringBefore = start->icon().pixmap(start->iconSize()).toImage();
    // The ring is part of the button's icon: one picture is kept and the wait ends when a later
    // one differs.
    QTRY_VERIFY(start->icon().pixmap(start->iconSize()).toImage() != ringBefore);
    QVERIFY(s.page.fileList()->addFileButton()->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton); // disabled: no second run
    // Where the run stands, with the stop button, in the app bar.
    QVERIFY(s.page.runProgress()->isVisible());
    // Two files but one sheet, since two single-page files share it; and none is done while the
    // job is held.
    QCOMPARE(s.page.runProgress()->label()->text(), QStringLiteral("批次 1/1 · 已完成 0/1 张"));
    QVERIFY(s.page.runProgress()->stopButton()->isEnabled());
    s.state().toggleLog();
    QVERIFY(s.page.logPanel()->isVisible());

    s.printer->finishAll();
    QTRY_VERIFY_WITH_TIMEOUT(!s.state().isPrinting(), 20000);
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("开始打印"));
    // Printing does not take files off the list.
    QCOMPARE(s.state().files(), before);
    const QStringList messages = messagesOf(s.state());
    QCOMPARE(messages.first(), QStringLiteral("开始处理 2 个文件..."));
    QVERIFY(messages.contains(QStringLiteral("\n生成了 1 个批次")));
    QVERIFY(messages.contains(QStringLiteral("✓ 打印成功: 批次_1")));
    QCOMPARE(messages.last(), QStringLiteral("\n✓ 全部完成!"));
    // The click on the disabled button during the run would show up here as a second start.
    QCOMPARE(messages.count(QStringLiteral("开始处理 2 个文件...")), 1);
    QVERIFY(!s.page.runProgress()->isVisible());
    QVERIFY2(s.page.statusLine()->outcome()->text().contains(QStringLiteral("已完成，1 个批次全部成功")),
             qPrintable(s.page.statusLine()->outcome()->text()));
}

// Four presses of Down over three rows: with nothing selected the first picks row 0, the next two
// reach rows 1 and 2, and the fourth has nowhere to go.
void TestHomePage::keyboardMovesTheSelectionAndRemoves() {
    Screen s;
    s.queue({"a.pdf", "b.pdf", "c.pdf"});
    const QList<QueuedFilePtr> files = s.state().files();
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_Down);
    QCOMPARE(s.state().selectedFile(), files[0]);
    QTest::keyClick(s.list(), Qt::Key_Down);
    QTest::keyClick(s.list(), Qt::Key_Down);
    QTest::keyClick(s.list(), Qt::Key_Down); // stays on the last row
    QCOMPARE(s.state().selectedFile(), files[2]);
    QTest::keyClick(s.list(), Qt::Key_Up);
    QCOMPARE(s.state().selectedFile(), files[1]);
    // Delete works on the selected file, which is b.pdf after the step up.
    QTest::keyClick(s.list(), Qt::Key_Delete);
    QCOMPARE(s.state().files(), (QList<QueuedFilePtr>{files[0], files[2]}));
    QCOMPARE(messagesOf(s.state()).last(), QStringLiteral("已删除: b.pdf (剩余: 2)"));
}

void TestHomePage::failedBatchShowsInTheStatusLineAndOpensTheLog() {
    Screen s;
    s.queue({"a.pdf"});
    // More lines than the pane shows.
    for (int i = 0; i < 40; ++i)
        s.state()._addLog(QStringLiteral("earlier line %1").arg(i));
    // Makes sure that it is the failure which opens the log below.
    QVERIFY(!s.page.logPanel()->isVisible());
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.printer->jobs.size(), 1, 20000);
    // The job is ended by hand here, because finishAll() reports successes.
    s.printer->jobs[0]->addResult(PrintOutcome{false, QStringLiteral("Paper jam")});
    s.printer->jobs[0]->finish();
    QTRY_VERIFY_WITH_TIMEOUT(!s.state().isPrinting(), 20000);
    QCOMPARE(messagesOf(s.state()).last(), QStringLiteral("\n✗ 已完成，1/1 个批次失败: 批次_1"));
    const QString status = s.page.statusLine()->outcome()->text();
    QVERIFY2(status.contains(QStringLiteral("1/1 个批次失败: 批次_1")), qPrintable(status));
    QVERIFY(s.page.logPanel()->isVisible());
    // Opened by the failure, the log shows its end, where the failure is told.
    QScrollBar* bar = s.page.logPanel()->view()->verticalScrollBar();
    // The pane has just been opened and is laid out through the event loop, hence the wait. A
    // maximum above 0 is asked for too, as a bar without a range has its value equal to its
    // maximum from the start.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    // The row says which batch its file failed in, until the next run.
    const QModelIndex row = s.list()->model()->index(0, 0);
    QCOMPARE(row.data(FileListModel::FailedRole).toString(), QStringLiteral("打印失败 · 批次_1"));
    QVERIFY(row.data(Qt::ToolTipRole).toString().contains(QStringLiteral("打印失败 · 批次_1")));
    // The finished job is taken out by hand. Otherwise the wait for a size of 1 would be met at
    // once by the old job.
    s.printer->jobs.clear();
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.printer->jobs.size(), 1, 20000);
    s.printer->finishAll();
    QTRY_VERIFY_WITH_TIMEOUT(!s.state().isPrinting(), 20000);
    // The index from before the second run is still good because the rows did not change in
    // between; a plain QModelIndex must not be kept across insertions or removals.
    QCOMPARE(row.data(FileListModel::FailedRole).toString(), QString());
}

// A job whose end the print server cannot tell, while another program holds the history for the whole
// run: the status line says both, and the log opens on them.
void TestHomePage::unknownEndAndUnrecordedBatchInTheStatusLine() {
    // With a history, so that there is something which can fail to record the batch.
    Screen s({}, true);
    s.queue({"a.pdf"});
    HistoryLock lock(s.history->path());
    // Taken after the file is queued and before the run starts. The store's busy timeout of 100 ms
    // keeps the run from waiting long for it.
    QVERIFY(lock.take());
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.printer->jobs.size(), 1, 20000);
    // Not a success, but not a plain failure either: the third value marks the end as unknown, and
    // the fourth is the job number that the log tells the user to look for.
    s.printer->jobs[0]->addResult(
        PrintOutcome{false, QStringLiteral("The print server no longer knows job 42 on q"), true, 42});
    s.printer->jobs[0]->finish();
    QTRY_VERIFY_WITH_TIMEOUT(!s.state().isPrinting(), 20000);

    const QStringList messages = messagesOf(s.state());
    QVERIFY(messages.contains(QStringLiteral(
        "⚠ 打印结果未知: 批次_1 - 请查看打印机队列中的作业 42: The print server no longer knows "
        "job 42 on q")));
    // The order counts: the missing history entry comes first, and the run's outcome is the last
    // line of the log.
    QCOMPARE(messages.mid(messages.size() - 2),
             (QStringList{QStringLiteral("\n⚠ 批次_1 未记入历史"),
                          QStringLiteral("\n⚠ 已完成，1/1 个批次结果未知，请检查打印机队列: 批次_1")}));
    const QString status = s.page.statusLine()->outcome()->text();
    QVERIFY2(status.contains(QStringLiteral("✗ 上次运行: 1/1 个批次结果未知，请检查打印机队列: 批次_1")),
             qPrintable(status));
    // The history has a place of its own in the status line, so this warning and the run's outcome
    // can be seen together.
    QCOMPARE(s.page.statusLine()->history()->text(), QStringLiteral("⚠ 批次_1 未记入历史"));
    QVERIFY(s.page.statusLine()->history()->isVisible());
    QVERIFY(s.page.logPanel()->isVisible());
}

// The same lambda answers both clicks. It captures `answer` by reference, so setting the variable
// changes what the next question gets.
void TestHomePage::printerProblemIsAskedFirst() {
    Screen s;
    s.queue({"a.pdf"});
    s.state().clearLogs();
    s.printer->problem = QStringLiteral("The printer office is stopped: Paper jam");
    QStringList asked;
    auto answer = HomePage::PrinterProblemAnswer::Cancel;
    s.page.setPrinterProblemQuestion([&](const QString& problem) {
        asked.append(problem);
        return answer;
    });

    // Cancelled: nothing is built, nothing is logged.
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    // The printer's condition comes through a future, so the question may follow the click with
    // some delay.
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
    QCOMPARE(asked[0], s.printer->problem);
    QVERIFY(!s.state().isPrinting());
    QVERIFY(messagesOf(s.state()).isEmpty());

    // Made a preview: this run only, and nothing reaches the printer.
    answer = HomePage::PrinterProblemAnswer::Preview;
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 2, 20000);
    // A preview creates no job to wait for; the closing message in the log tells that the run is
    // over.
    QTRY_VERIFY_WITH_TIMEOUT(messagesOf(s.state()).contains(QStringLiteral("\n✓ 全部完成!")), 20000);
    QVERIFY(s.printer->jobs.isEmpty());
    QVERIFY(messagesOf(s.state()).contains(QStringLiteral("预览模式: 保存并打开文件...")));
    // The answer holds for this one run; the setting behind it stays off.
    QVERIFY(!s.state().previewEnabled());
}

// One file for each result of a check: fit to print, unreadable, and skipped for having two pages.
void TestHomePage::rowsShowTheirCheckAndTheHeaderThePlan() {
    Screen s;
    s.queueFile(QStringLiteral("1 small.pdf"), makePdf({TestPage{}}));
    s.queueFile(QStringLiteral("2 damaged.pdf"), QByteArray("%PDF-1.4 garbage"));
    s.queueFile(QStringLiteral("3 two pages.pdf"), makePdf({TestPage{}, TestPage{}}));
    QLabel* plan = s.page.fileList()->plan();
    // Adds up the three files: the small one makes 1 sheet in 1 batch, the two-page one is the 1
    // skipped, and the damaged one the 1 unreadable.
    QTRY_COMPARE_WITH_TIMEOUT(plan->text(),
                              QStringLiteral("A4 纸 1 张 · 1 个批次 · 跳过 1 个 · 无法读取 1 个"), 20000);
    QVERIFY(plan->isVisible());
    const QAbstractItemModel* model = s.list()->model();
    const QStringList tags{model->index(0, 0).data(FileListModel::TagRole).toString(),
                           model->index(1, 0).data(FileListModel::TagRole).toString(),
                           model->index(2, 0).data(FileListModel::TagRole).toString()};
    QCOMPARE(tags, (QStringList{"拼版", "无法读取", "多页，跳过"}));
    // The reason is on hover, with the path.
    const QString tip = model->index(1, 0).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(s.dir.filePath(QStringLiteral("2 damaged.pdf"))) &&
                 tip.contains(QStringLiteral("无法读取：不是 PDF 文件，或文件已损坏")),
             qPrintable(tip));
    // With no files left there is no plan to show.
    s.state()._clearFiles();
    QVERIFY(!plan->isVisible());
}

void TestHomePage::unreadableFilesAreAskedAboutFirst() {
    Screen s;
    s.queue({"a.pdf"});
    s.queueFile(QStringLiteral("b damaged.pdf"), QByteArray("%PDF-1.4 garbage"));
    QTRY_COMPARE_WITH_TIMEOUT(s.state().unreadableFiles().size(), 1, 20000);
    // Every check done: the start asks at once (it waits for checks still running).
    QTRY_COMPARE_WITH_TIMEOUT(s.state().plan().checking, 0, 20000);
    s.state().clearLogs();
    // A printer with a problem makes the second question appear, so the test can see when it is
    // asked.
    s.printer->problem = QStringLiteral("stopped");
    QList<QStringList> asked;
    auto answer = HomePage::UnreadableAnswer::Cancel;
    s.page.setUnreadableQuestion([&](const QStringList& names) {
        asked.append(names);
        return answer;
    });
    int printerAsked = 0;
    auto printerAnswer = HomePage::PrinterProblemAnswer::Cancel;
    s.page.setPrinterProblemQuestion([&](const QString&) {
        ++printerAsked;
        return printerAnswer;
    });

    // Cancelled: the list stays as it is and the printer is not asked about.
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    // No wait needed: with the checks done, this question is asked within the click.
    QCOMPARE(asked, (QList<QStringList>{{"b damaged.pdf"}}));
    QCOMPARE(s.state().files().size(), 2);
    // The printer does have a problem, so 0 shows that the cancel ended the start before that
    // question.
    QCOMPARE(printerAsked, 0);
    QVERIFY(messagesOf(s.state()).isEmpty());

    // Removed: the printer question comes next, as it would for a list without such files; a cancel
    // there still loses nothing, since nothing leaves the list before the last answer.
    answer = HomePage::UnreadableAnswer::RemoveAndStart;
    // Two questions on this click: the files are to be removed, then the printer question is
    // cancelled. Both files have to be there afterwards.
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(printerAsked, 1, 20000);
    QCOMPARE(asked.size(), 2);
    // The button comes back once the cancelled start has wound up; looking at the list before that
    // could miss a late removal.
    QTRY_VERIFY(s.page.startButton()->isEnabled());
    QCOMPARE(s.state().files().size(), 2);
    QVERIFY(messagesOf(s.state()).isEmpty());

    // "改为预览": the file leaves the list, then this one run is a preview and ends as one.
    printerAnswer = HomePage::PrinterProblemAnswer::Preview;
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(messagesOf(s.state()).contains(QStringLiteral("\n✓ 全部完成!")), 20000);
    QTRY_VERIFY(!s.state().isPrinting());
    // Once for the cancelled start and once for this one.
    QCOMPARE(printerAsked, 2);
    QCOMPARE(s.state().files().size(), 1);
    // The removal is logged ahead of the run's own messages, with the name of the file and what is
    // left.
    QCOMPARE(messagesOf(s.state()).first(),
             QStringLiteral("已删除 1 个无法读取的文件: b damaged.pdf (剩余: 1)"));
    QVERIFY(s.printer->printed.isEmpty());
    QVERIFY(!s.state().previewEnabled());
    // The run was a preview, yet the status line names the printer again and the button offers
    // printing: the answer has left no trace in the settings.
    QCOMPARE(s.page.statusLine()->mode()->text(), QStringLiteral("打印机: 系统默认打印机"));
    QCOMPARE(s.page.startButton()->text(), QStringLiteral("开始打印"));
}

void TestHomePage::manySheetsAreAskedAbout() {
    Screen s;
    SheetOptions each;
    each.multiPage = MultiPageMode::EachPageAnInvoice;
    // Saved before the file is queued. With these options each page counts as an invoice, where
    // the default would skip the whole file for having more than one page.
    s.prefs.setSheetOptions(each);
    // A few kilobytes: 300 A4-sized pages, each on a sheet of its own.
    s.queueFile(QStringLiteral("many.pdf"), repeatedPagePdf(300));
    QTRY_COMPARE_WITH_TIMEOUT(s.state().plan().sheets, 300, 20000);
    QList<qsizetype> asked;
    s.page.setManySheetsQuestion([&](qsizetype sheets) {
        asked.append(sheets);
        return HomePage::ManySheetsAnswer::Cancel;
    });
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    // Asked within the click, as the plan is complete by then, and with the number of sheets, not
    // of files.
    QCOMPARE(asked, QList<qsizetype>{300});
    QVERIFY(!s.state().isPrinting());
    QVERIFY(s.printer->jobs.isEmpty());

    // Beyond what a file may give, its row says it cannot be printed, and why.
    s.queueFile(QStringLiteral("too many.pdf"), repeatedPagePdf(501));
    QTRY_COMPARE_WITH_TIMEOUT(s.state().unreadableFiles().size(), 1, 20000);
    // Row 1 is the second file. Its tooltip gives the short reason and also the actual page count.
    const QString tip = s.list()->model()->index(1, 0).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QStringLiteral("无法读取：页数过多")) &&
                 tip.contains(QStringLiteral("页数超出上限: too many.pdf 共 501 页")),
             qPrintable(tip));
}

// `recorded` does two jobs: -1 tells the test that no run follows, and the count itself is
// compared where a new history was started.
void TestHomePage::damagedHistoryIsAskedAbout_data() {
    QTest::addColumn<HomePage::DamagedHistoryAnswer>("answer");
    QTest::addColumn<int>("recorded"); // invoices in the history afterwards; -1: no run
    QTest::addRow("start a new history") << HomePage::DamagedHistoryAnswer::StartNew << 1;
    QTest::addRow("print unrecorded") << HomePage::DamagedHistoryAnswer::PrintUnrecorded << 0;
    QTest::addRow("cancel") << HomePage::DamagedHistoryAnswer::Cancel << -1;
}

void TestHomePage::damagedHistoryIsAskedAbout() {
    QFETCH(HomePage::DamagedHistoryAnswer, answer);
    QFETCH(int, recorded);
    // 24 bytes, 300 times: a file of 7200 bytes that does not begin as an SQLite database does.
    const QByteArray damaged = QByteArray("This is not a database.\n").repeated(300);
    Screen s({}, true, damaged);
    const QString path = s.dir.filePath(QStringLiteral("history.sqlite"));
    // The damage is found when the history is opened, and is reported later. The click has to wait
    // until the state knows of it.
    QTRY_VERIFY_WITH_TIMEOUT(!s.state().historyProblem().isEmpty(), 20000);
    s.queue({"a.pdf"});
    QStringList asked;
    s.page.setDamagedHistoryQuestion([&](const QString& history) {
        asked.append(history);
        return answer;
    });
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(asked, QStringList{path}, 20000);
    // A cancel leaves the damaged file as it was, byte for byte, so the user can still decide
    // otherwise.
    if (recorded < 0) {
        QVERIFY(!s.state().isPrinting());
        QCOMPARE(readFile(path), damaged);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.printer->jobs.size(), 1, 20000);
    s.printer->finishAll();
    QTRY_VERIFY_WITH_TIMEOUT(!s.state().isPrinting(), 20000);
    // The end of the name differs from run to run, hence the pattern. The list is empty when no
    // file was set aside.
    const QStringList aside = QDir(s.dir.path()).entryList({QStringLiteral("history.sqlite.damaged-*")});
    if (answer == HomePage::DamagedHistoryAnswer::StartNew) {
        // Set aside means renamed with its contents untouched; the path itself is then free for
        // the new history.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(s.dir.filePath(aside.first())), damaged);
        QVERIFY(s.state().historyProblem().isEmpty());
        QVERIFY(messagesOf(s.state()).contains(QStringLiteral("已新建打印历史，损坏的旧文件保留为 ") +
                                               s.dir.filePath(aside.first())));
        // The new history is in use already for this run: it holds the one invoice that was just
        // printed.
        QCOMPARE(blockingWait(s.history->invoices({})).size(), recorded);
    } else {
        // Printing unrecorded writes nothing to the path and sets nothing aside.
        QVERIFY(aside.isEmpty());
        QCOMPARE(readFile(path), damaged);
    }
}

void TestHomePage::closeAsksDuringARun() {
    Screen s;
    s.queue({"a.pdf"});
    int asked = 0;
    bool answer = false;
    // The first function tells whether there is something to ask about, the second is the
    // question; its answer decides whether the window closes.
    new CloseGuard(
        &s.page, [&s] { return s.state().isPrinting(); },
        [&] {
            ++asked;
            return answer;
        });
    QVERIFY(s.page.close()); // no run: closes without a question
    QCOMPARE(asked, 0);
    // The page was just closed, and has to be visible again for the clicks that follow.
    s.page.show();
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.printer->jobs.size(), 1, 20000);
    QVERIFY(!s.page.close()); // the user keeps the window
    QCOMPARE(asked, 1);
    QVERIFY(s.page.isVisible());
    answer = true;
    QVERIFY(s.page.close());
    QCOMPARE(asked, 2);
    // Closing the window did not end the run. It is brought to its end here, before `Screen` takes
    // the page and the printer apart.
    s.printer->finishAll();
    QTRY_VERIFY_WITH_TIMEOUT(!s.state().isPrinting(), 20000);
}

void TestHomePage::emptyListDoesNotStartARun() {
    Screen s;
    // The spy would catch a run that starts and ends too quickly for a look at isPrinting().
    QSignalSpy started(&s.state().session(), &PrintSession::started);
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QCOMPARE(messagesOf(s.state()), QStringList{"错误: 没有文件"});
    QCOMPARE(started.size(), 0); // the log line only: the printing flag was never set
    QCOMPARE(s.page.startButton()->text(), QStringLiteral("开始打印"));
}

void TestHomePage::failedRunEnablesTheButtonAgain() {
    Screen s;
    s.queue({"a.pdf"});
    writeFile(s.dir.path() + QStringLiteral("/broken.pdf"), QByteArray("%PDF-1.7\nnot really"));
    const QStringList broken{s.dir.path() + QStringLiteral("/broken.pdf")};
    blockingWait(s.state()._processIncomingFiles(broken));
    s.state().clearLogs();

    // The run itself, past the start's questions (the start would offer to remove the file): the engine
    // meets the broken file, as it meets one that breaks only after its check.
    startDetached(s.state()._startPrinting());
    // The run marks itself as printing before it first waits for anything, so the button is
    // already off when the call returns.
    QVERIFY(!s.page.startButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(s.page.startButton()->isEnabled(), 20000);
    QVERIFY(!s.state().isPrinting());
    // One unreadable file fails the whole run: the good a.pdf is not printed either.
    QVERIFY(s.printer->jobs.isEmpty());
    const QStringList messages = messagesOf(s.state());
    QCOMPARE(messages.first(), QStringLiteral("开始处理 2 个文件..."));
    QVERIFY2(messages.last().startsWith(QStringLiteral("✗ 处理失败: PdfException: ")),
             qPrintable(messages.last()));
    // The failure comes before batches are made, so the log must not report a number of them.
    QVERIFY(!messages.join('|').contains(QStringLiteral("生成了")));
}

// Each answer with the files expected in the run, which are also the files expected in the list
// afterwards.
void TestHomePage::printedBeforeRowsAndTheQuestion_data() {
    QTest::addColumn<HomePage::PrintedBeforeAnswer>("answer");
    QTest::addColumn<QStringList>("printed"); // the files the run then prints; none: no run
    QTest::addRow("cancel") << HomePage::PrintedBeforeAnswer::Cancel << QStringList();
    QTest::addRow("skip them") << HomePage::PrintedBeforeAnswer::Skip << QStringList{"b.pdf"};
    QTest::addRow("print them anyway")
        << HomePage::PrintedBeforeAnswer::PrintAnyway << QStringList{"a.pdf", "b.pdf"};
}

void TestHomePage::printedBeforeRowsAndTheQuestion() {
    QFETCH(HomePage::PrintedBeforeAnswer, answer);
    QFETCH(QStringList, printed);
    Screen s({}, true);
    // a.pdf was printed before, on 10 December, under another name.
    const QString a = s.pdf(QStringLiteral("a.pdf"), makePdf({{300, 400}}));
    // One unit taller than a.pdf, so its contents differ. Files are matched by a hash of their
    // contents, and b.pdf must not match the history's entry for a.pdf.
    const QString b = s.pdf(QStringLiteral("b.pdf"), makePdf({{300, 401}}));
    const QDateTime then(QDate(2026, 12, 10), QTime(6, 32), Qt::UTC);
    // The earlier print is written straight into the history: a run first, then a batch that
    // refers to its number. The entry has another path but the hash of a.pdf, so the match can
    // come from the contents alone.
    const qint64 run = blockingWait(s.history->beginRun({then, RunMode::Print, "office"}));
    blockingWait(s.history->recordBatch(
        {run,
         then,
         InvoiceOutcome::Printed,
         "office",
         "批次_1",
         {{"/old/发票 (1).pdf", blockingWait(ContentHash::ofFile(a)), QSizeF(300, 400), QString()}}}));
    // Queued after the history is filled, so that the rows have their labels from the start.
    blockingWait(s.state()._processIncomingFiles({a, b}));

    // The history keeps UTC, the row shows local time. Converting here too makes the test hold in
    // any time zone: 06:32 UTC reads 14:32 at UTC+8.
    const QString label =
        QStringLiteral("已打印 ") + then.toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
    const QAbstractItemModel* model = s.list()->model();
    QCOMPARE(model->index(0, 0).data(FileListModel::PrintedRole).toString(), label);
    QCOMPARE(model->index(1, 0).data(FileListModel::PrintedRole).toString(), QString());

    QList<QStringList> asked;
    s.page.setPrintedBeforeQuestion([&](const QStringList& files) {
        asked.append(files);
        return answer;
    });
    // Drops the messages about queueing, so the first one after the click belongs to the start.
    s.state().clearLogs();
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
    QCOMPARE(asked[0], QStringList{QStringLiteral("a.pdf (") + label + QLatin1Char(')')});
    if (printed.isEmpty()) {
        QVERIFY(!s.state().isPrinting());
        QCOMPARE(s.state().files().size(), 2);
        QVERIFY(messagesOf(s.state()).isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.printer->jobs.size(), 1, 20000);
    s.printer->finishAll();
    QTRY_VERIFY_WITH_TIMEOUT(!s.state().isPrinting(), 20000);
    const QStringList messages = messagesOf(s.state());
    // Skipping is told before the run's own messages; printing anyway has nothing to tell, so the
    // run's first line leads.
    QCOMPARE(messages.first(), answer == HomePage::PrintedBeforeAnswer::Skip
                                   ? QStringLiteral("已跳过已打印的文件: a.pdf (") + label + QLatin1Char(')')
                                   : QStringLiteral("开始处理 2 个文件..."));
    QStringList queued;
    for (const QueuedFilePtr& file : s.state().files())
        queued.append(file->displayName());
    // Skipped files leave the list, so it ends up equal to the files printed: b.pdf alone, or
    // both.
    QCOMPARE(queued, printed);
    // Once printed, every row says so, with this run's time.
    const QList<InvoiceRecord> records = blockingWait(s.history->invoices({}));
    // The entry put in by the test counts as well: 1 + 1 when a.pdf is skipped, 2 + 1 when both
    // are printed.
    QCOMPARE(records.size(), printed.size() + 1);
    // The newest record comes first in the list, so first() carries the time of this run. For
    // a.pdf printed anyway the label has to move on from December's to this one.
    for (int row = 0; row < model->rowCount(); ++row)
        QCOMPARE(model->index(row, 0).data(FileListModel::PrintedRole).toString(),
                 HomePageState::printedLabel(records.first().recordedAt));
}

void TestHomePage::statusLineNamesThePrinterChecked() {
    Screen s;
    s.queue({"a.pdf"});
    QCOMPARE(s.page.statusLine()->mode()->text(), QStringLiteral("打印机: 系统默认打印机"));
    // Written to the preferences alone; the status line learns of it through the call below.
    s.prefs.setPrinterName(QStringLiteral("三楼 office"));
    s.state().sheetOptionsChanged(); // as the settings dialog says after each change
    QCOMPARE(s.page.statusLine()->mode()->text(), QStringLiteral("打印机: 三楼 office"));
    s.printer->problem = QStringLiteral("The printer 三楼 office does not exist");
    s.page.setPrinterProblemQuestion([](const QString&) { return HomePage::PrinterProblemAnswer::Cancel; });
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    // Compares the whole list: one inquiry, about the saved printer by its name and not about the
    // default one.
    QTRY_COMPARE_WITH_TIMEOUT(s.printer->checked, QStringList{"三楼 office"}, 20000);
    QVERIFY(!s.state().isPrinting());
}

// Works on the state without a page, as the options of a run do not depend on widgets.
void TestHomePage::eachRunTakesTheSheetOptionsOfItsStart() {
    QTemporaryDir dir;
    auto printer = std::make_shared<HeldPrinter>();
    HomePageState::Facilities facilities = screenFacilities(printer);
    SheetOptions settings; // as the settings read when a run asks
    // Reads the local variable at each call. `settings` is declared before `state` and therefore
    // outlives it.
    facilities.sheetOptions = [&settings] { return settings; };
    HomePageState state(facilities);
    const QString multi = dir.filePath(QStringLiteral("M.pdf"));
    const QString single = dir.filePath(QStringLiteral("S.pdf"));
    writeFile(multi, makePdf({{300, 400}, {600, 800}}));
    writeFile(single, makePdf({{302, 400}}));
    blockingWait(state._processIncomingFiles({multi, single}));

    // QTRY_ and QCOMPARE return from the function they are in: the batch comes out through `printed`.
    const auto run = [&](ReadBatch& printed) {
        state.clearLogs();
        printer->printed.clear();
        // A QCoro task starts running at the call and returns here at its first wait, so the run
        // is under way before the next line.
        QCoro::Task<> task = state._startPrinting();
        QTRY_COMPARE_WITH_TIMEOUT(printer->jobs.size(), 1, 20000);
        // Changed while the run is under way: the next run's, not this one's.
        settings = SheetOptions();
        // Ended after the options were changed, so the rest of the run takes place under the new
        // settings and must not pick them up.
        printer->finishAll();
        blockingWait(std::move(task));
        QCOMPARE(printer->printed.size(), 1);
        printed = readBatch(printer->printed.at(0));
    };

    // Options for the first run: vector output, with each page an invoice of its own.
    settings.mode = SheetMode::Vector;
    settings.multiPage = MultiPageMode::EachPageAnInvoice;
    ReadBatch vector;
    run(vector);
    QStringList messages = messagesOf(state);
    // The file's pages stay together and in order: page 1 alone, then page 2, then S.
    for (const char* line : {"缓冲: M.pdf 第 1 页 (等待配对)", "收尾: M.pdf 第 1 页 (单独成页)",
                             "直通: M.pdf 第 2 页", "收尾: S.pdf (单独成页)"})
        QVERIFY2(messages.contains(QString::fromUtf8(line)), qPrintable(messages.join(QLatin1Char('\n'))));
    // Three pages for three invoices, M.pdf giving two and S.pdf one, since none of them is paired
    // with another.
    QCOMPARE(vector.pages.size(), 3);
    // Vector output places the source pages as forms; raster output, checked below, places plain
    // images.
    for (const ReadPage& page : vector.pages)
        for (const PlacedImage& placed : page.images)
            QVERIFY(placed.form);

    // The same files again, now under the defaults that the first run set while it was under way:
    // M.pdf is skipped for its two pages, and S.pdf alone makes one page.
    ReadBatch raster;
    run(raster);
    messages = messagesOf(state);
    QVERIFY(messages.contains(QStringLiteral("跳过: M.pdf (页数: 2, 非发票文件)")));
    QVERIFY(messages.contains(QStringLiteral("收尾: S.pdf (单独成页)")));
    QCOMPARE(raster.pages.size(), 1);
    QVERIFY(!raster.pages.at(0).images.at(0).form);
}

// `tagShown` and `markShown` follow one rule: when a row is too narrow for both, a warning tag
// wins over the mark, and the mark over a plain tag. At 150 pixels both go.
void TestHomePage::rowLayoutLeavesTheNameItsRoom_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("tagShown");
    QTest::addColumn<bool>("markShown");
    const QString printed = QStringLiteral("已打印 12-10 14:32");
    const QString failed = QStringLiteral("打印失败 · 批次_2");
    QTest::addRow("wide: everything") << 700 << "拼版" << false << printed << true << true;
    // The file list's width in an 800 x 600 window.
    QTest::addRow("narrow printed: the plain tag goes") << 236 << "拼版" << false << printed << false << true;
    QTest::addRow("narrow failed: the plain tag goes") << 236 << "拼版" << false << failed << false << true;
    QTest::addRow("narrow unreadable printed: the warning stays")
        << 236 << "无法读取" << true << printed << true << false;
    QTest::addRow("narrow unreadable alone") << 236 << "无法读取" << true << "" << true << false;
    QTest::addRow("too narrow for any tag") << 150 << "无法读取" << true << failed << false << false;
}

void TestHomePage::rowLayoutLeavesTheNameItsRoom() {
    QFETCH(int, width);
    QFETCH(QString, tag);
    QFETCH(bool, warning);
    QFETCH(QString, mark);
    QFETCH(bool, tagShown);
    QFETCH(bool, markShown);
    const QString name = QStringLiteral("dzfp_26442000000123456781_广州市天河区某某科技有限公司.pdf");
    const QRect row(0, 0, width, FileRowDelegate::rowHeight);
    // layOut() is called directly, without a list or a painter, so the widths in the table are the
    // exact widths of the row.
    const FileRowDelegate::RowLayout layout =
        FileRowDelegate::layOut(row, QApplication::font(), false, name, tag, warning, mark);
    QCOMPARE(!layout.tag.isEmpty(), tagShown);
    QCOMPARE(!layout.mark.isEmpty(), markShown);
    if (width >= 700)
        QVERIFY(layout.tag == tag && layout.mark == mark && layout.name == name);
    // The name keeps its room: 96 pixels, or half of what the row leaves beside icon and bin.
    const int room = FileRowDelegate::deleteButtonRect(row).left() - 12 - 22 - 12 - 16;
    // With 300 pixels of room, half would be 150, so 96 is asked for; with 100 pixels of room, 50.
    // One pixel is allowed for rounding.
    QVERIFY2(layout.nameBox.width() >= std::min(96, room / 2) - 1, qPrintable(QString::number(layout.nameBox.width())));
    // Cut in the middle: the start and the end of the name stay.
    QVERIFY2(layout.name == name || (layout.name.size() > 2 && layout.name.contains(QChar(0x2026)) &&
                                     layout.name.front() == name.front() && layout.name.back() == name.back()),
             qPrintable(layout.name));
    // The text is measured as it will be drawn: a cut name has to fit its box.
    QVERIFY(QFontMetrics(QApplication::font()).horizontalAdvance(layout.name) <= layout.nameBox.width());
    // Nothing overlaps: name, mark, tag, bin from left to right.
    int right = layout.nameBox.right();
    // `right` moves on past each box that is present. One that was dropped is empty and has no
    // place to compare.
    for (const QRect& box : {layout.markBox, layout.tagBox}) {
        if (box.isEmpty())
            continue;
        QVERIFY(box.left() > right);
        right = box.right();
    }
    // Whatever came last, be it the name, the mark or the tag, has to end before the bin.
    QVERIFY(right < FileRowDelegate::deleteButtonRect(row).left());
    for (const QString& shown : {layout.tag, layout.mark})
        QVERIFY(QFontMetrics(layout.tagFont).horizontalAdvance(shown) <= std::max(layout.tagBox.width(), layout.markBox.width()));
}

void TestHomePage::startWaitsForTheChecks() {
    Screen s;
    s.queue({"a.pdf"});
    // Its check is under way: replies come through the event loop, which has not run since.
    s.queueFile(QStringLiteral("b damaged.pdf"), QByteArray("%PDF-1.4 garbage"));
    QVERIFY(s.state().plan().checking > 0);
    s.state().clearLogs();
    QList<QStringList> asked;
    // No real count is -1, so the value also shows whether the question was ever asked.
    qsizetype checkingWhenAsked = -1;
    s.page.setUnreadableQuestion([&](const QStringList& names) {
        asked.append(names);
        checkingWhenAsked = s.state().plan().checking;
        return HomePage::UnreadableAnswer::Cancel;
    });
    // Stays at 0 to the end of the test: neither the cancelled question nor the stopped wait may
    // turn into a run.
    QSignalSpy started(&s.state().session(), &PrintSession::started);

    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    // Nothing is asked or run while a file is being checked; the progress says what the start waits for.
    QVERIFY(asked.isEmpty());
    QVERIFY(!s.page.startButton()->isEnabled());
    QVERIFY(s.page.runProgress()->isVisible());
    QVERIFY2(s.page.runProgress()->label()->text().startsWith(QStringLiteral("等待文件检查完成… ")),
             qPrintable(s.page.runProgress()->label()->text()));
    // Then the start asks about the unreadable file as usual.
    QTRY_COMPARE_WITH_TIMEOUT(asked, (QList<QStringList>{{"b damaged.pdf"}}), 20000);
    // Seen from inside the question: by then no check was left running.
    QCOMPARE(checkingWhenAsked, 0);
    QTRY_VERIFY(s.page.startButton()->isEnabled());
    QVERIFY(!s.page.runProgress()->isVisible());
    QCOMPARE(started.size(), 0);
    QCOMPARE(s.state().files().size(), 2);

    // A stop while the start waits gives the start up.
    s.queueFile(QStringLiteral("c.pdf"), makePdf({TestPage{}}));
    // As above, the new file's check cannot have been answered yet, so the next click has
    // something to wait for.
    QVERIFY(s.state().plan().checking > 0);
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    // The stop button works during the wait as well, though no run has started.
    QVERIFY(s.page.runProgress()->stopButton()->isEnabled());
    QTest::mouseClick(s.page.runProgress()->stopButton(), Qt::LeftButton);
    QTRY_VERIFY(s.page.startButton()->isEnabled());
    // Still the one question from before: the stopped start goes no further and asks nothing.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(started.size(), 0);
}

// The single file of the list counts as printed before, so skipping it leaves nothing to print.
void TestHomePage::skippingEveryPrintedFileSaysSo() {
    Screen s({}, true);
    const QString a = s.pdf(QStringLiteral("a.pdf"), makePdf({{300, 400}}));
    const QDateTime then(QDate(2026, 12, 10), QTime(6, 32), Qt::UTC);
    const qint64 run = blockingWait(s.history->beginRun({then, RunMode::Print, "office"}));
    blockingWait(
        s.history->recordBatch({run,
                                then,
                                InvoiceOutcome::Printed,
                                "office",
                                "批次_1",
                                {{a, blockingWait(ContentHash::ofFile(a)), QSizeF(300, 400), QString()}}}));
    blockingWait(s.state()._processIncomingFiles({a}));
    int printerAsked = 0;
    s.page.setPrinterProblemQuestion([&](const QString&) {
        ++printerAsked;
        return HomePage::PrinterProblemAnswer::Cancel;
    });
    // The question is answered with Skip each time, and the printer is given a problem below, so
    // an inquiry about it would be counted.
    s.page.setPrintedBeforeQuestion([](const QStringList&) { return HomePage::PrintedBeforeAnswer::Skip; });
    s.printer->problem = QStringLiteral("stopped");

    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    // The skipped file leaves the list in the course of the start, and the button comes back once
    // the start has given up.
    QTRY_VERIFY_WITH_TIMEOUT(s.state().files().isEmpty(), 20000);
    QTRY_VERIFY(s.page.startButton()->isEnabled());
    // Where the user looks, not only in the log; nothing to print, so the printer is not asked about.
    const QString status = s.page.statusLine()->outcome()->text();
    QVERIFY2(status.contains(QStringLiteral("已跳过全部 1 个已打印的文件")), qPrintable(status));
    QCOMPARE(printerAsked, 0);
    QVERIFY(s.printer->jobs.isEmpty());
    QVERIFY(messagesOf(s.state()).contains(QStringLiteral("已跳过全部 1 个已打印的文件，没有要打印的文件")));
}

void TestHomePage::noticesReachTheStatusLine() {
    Screen s;
    // Start on an empty list.
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QVERIFY2(s.page.statusLine()->outcome()->text().contains(QStringLiteral("没有文件")),
             qPrintable(s.page.statusLine()->outcome()->text()));
    // The same file again: skipped, and said.
    s.queue({"a.pdf"});
    // Files added without anything to remark clear the earlier notice about the empty list.
    QCOMPARE(s.state().notice(), QString());
    // Writes a.pdf anew under the same path; the path is in the list already, so it is skipped as
    // a duplicate.
    s.queue({"a.pdf"});
    QVERIFY2(s.page.statusLine()->outcome()->text().contains(QStringLiteral("跳过 1 个重复文件")),
             qPrintable(s.page.statusLine()->outcome()->text()));
    // A run replaces the notice with its outcome.
    QTest::mouseClick(s.page.startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.printer->jobs.size(), 1, 20000);
    s.printer->finishAll();
    QTRY_VERIFY_WITH_TIMEOUT(!s.state().isPrinting(), 20000);
    QVERIFY(s.page.statusLine()->outcome()->text().contains(QStringLiteral("全部成功")));
}

// Provides main() with a QApplication and runs the tests. The include after it is needed because
// the class with Q_OBJECT is declared in a .cpp file, whose moc output has to be compiled along
// with it.
QTEST_MAIN(TestHomePage)
#include "tst_home_page.moc"
