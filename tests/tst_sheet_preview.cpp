/*
 * Checks that the sheets shown before printing are the ones that get printed, by driving the home
 * screen's state against a CUPS test server. A test describes small PDFs in short strings, queues
 * them through Bench, has the preview made, and compares its rows and batch files with the jobs
 * the server captured. The server is shared, so it is emptied before each test and again between
 * two runs that are compared. The wait for a preview may end before its sheets are made, so tests
 * poll for the Ready state before they read rows or print. The last test works without Bench, to
 * stop the making at a known point.
 */
#include "CupsPrintService.h"
#include "async/BlockingWait.h"
#include "home/HomePageState.h"
#include "home/LogModel.h"
#include "home/PreparedRun.h"
#include "home/PrintSession.h"
#include "home/PrintedBefore.h"
#include "home/StartQuestions.h"
#include "support/BatchReader.h"
#include "support/CupsTestServer.h"
#include "support/FakeUrlLauncher.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// The clock given to each Bench, so two runs that are compared are handed the same time.
const QDateTime fixedNow(QDate(2026, 12, 1), QTime(9, 30));

// The user's answers to the start's questions, as scripted by a test.
class Answers : public StartQuestions {
public:
    // A test can change this between runs: the cancel test sets it to Cancel for its last preview.
    UnreadableAnswer unreadable = UnreadableAnswer::RemoveAndStart;
    // Holds the names from the latest question, replaced and not added to. Empty means the
    // question was not asked.
    QStringList askedUnreadable;

    UnreadableAnswer askUnreadable(const QStringList& names) override {
        askedUnreadable = names;
        return unreadable;
    }
    DamagedHistoryAnswer askDamagedHistory(const QString&) override { return DamagedHistoryAnswer::Cancel; }
    // The comparison test runs the same files twice, first by start and then by preview. With this
    // answer a question about files printed before does not end the second run.
    PrintedBeforeAnswer askPrintedBefore(const QStringList&) override {
        return PrintedBeforeAnswer::PrintAnyway;
    }
    ManySheetsAnswer askManySheets(qsizetype) override { return ManySheetsAnswer::Start; }
    PrinterProblemAnswer askPrinterProblem(const QString&) override { return PrinterProblemAnswer::Cancel; }
};

// "a.pdf:300x400" (a small invoice), "c.pdf:595x842" (a sheet alone), "bad.pdf:garbage" (not a PDF).
QString writeInput(const QString& folder, const QString& description) {
    // Splits at the last colon: "a.pdf:300x400" has it at 5, which gives the name "a.pdf" and the
    // shape "300x400".
    const qsizetype colon = description.lastIndexOf(QLatin1Char(':'));
    const QString path = folder + QLatin1Char('/') + description.left(colon);
    const QString shape = description.mid(colon + 1);
    if (shape == QLatin1String("garbage")) {
        // A PDF header with no objects or pages behind it: the file exists and can be queued, but
        // fails once it is read as a PDF.
        writeFile(path, "%PDF-1.4 garbage");
        return path;
    }
    const QStringList numbers = shape.split(QLatin1Char('x'));
    writeFile(path, makePdf({TestPage{numbers.at(0).toDouble(), numbers.at(1).toDouble()}}));
    return path;
}

// A home screen's state printing to the suite's CUPS server, over a folder of its own.
struct Bench {
    // Must stay above state: members are built in this order and destroyed in reverse, so the
    // folder outlives the state that works in it.
    QTemporaryDir dir;
    HomePageState state;
    // Needs state to exist already. It checks the model's signals and indexes on each change, and
    // a breach counts as a failure of the running test.
    QAbstractItemModelTester tester{&state.preparedRun(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest};

    // The lambda in the initializer is called on the spot, because state needs its facilities
    // complete at construction. The folder facility keeps a pointer to this Bench, so the object
    // must stay where it was built.
    Bench(qint64 limit, const SheetOptions& options)
        : state([this, limit, options] {
            HomePageState::Facilities f;
            f.maxFileCount = [] { return qint64(100); };
            f.now = [] { return fixedNow; };
            f.printService = std::make_shared<CupsPrintService>();
            f.launcher = std::make_shared<FakeUrlLauncher>();
            f.temporaryFolder = [this] { return dir.path(); };
            f.previewEnabled = [] { return false; };
            f.batchPageLimit = [limit] { return limit; };
            f.sheetOptions = [options] { return options; };
            f.batchPause = std::chrono::milliseconds(1);
            return f;
        }()) {}

    void queue(const QStringList& descriptions) {
        QStringList paths;
        for (const QString& description : descriptions)
            paths.append(writeInput(dir.path(), description));
        // Waits for the intake to end, so a test can read the list or start a run straight after
        // queue().
        blockingWait(state._processIncomingFiles(paths));
    }

    QStringList paths() const {
        QStringList paths;
        for (const QueuedFilePtr& file : state.files())
            paths.append(file->path());
        return paths;
    }

    // Each batch file the preview shows, in order.
    QList<QByteArray> shownBatches() {
        PreparedRun& prepared = state.preparedRun();
        QList<QByteArray> batches;
        for (int row = 0; row < prepared.rowCount(); ++row) {
            const QModelIndex index = prepared.index(row);
            // Rows are sheets, not batches. Taking just the rows whose sheet number is 1 gives one
            // file per batch: rows numbered 1, 2, 1 give two files.
            if (index.data(PreparedRun::SheetRole).toInt() == 1)
                batches.append(readFile(index.data(PreparedRun::PathRole).toString()));
        }
        return batches;
    }
};

QStringList captionsOf(const PreparedRun& prepared) {
    QStringList captions;
    for (int row = 0; row < prepared.rowCount(); ++row)
        captions.append(prepared.index(row).data().toString());
    return captions;
}

// The lines of a run up to the count of its batches: the making, without the printer's job numbers.
QStringList makingLines(const QStringList& lines) {
    QStringList making;
    for (const QString& line : lines) {
        // Added before the check, so the line with the count is kept too. If no line has it, all
        // lines come back.
        making.append(line);
        if (line.contains(QStringLiteral("生成了 ")))
            break;
    }
    return making;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, apart from the set-up slots and
// the _data slots, which supply rows to the test of the same name.
class TestSheetPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void printsTheBatchesItShows_data();
    void printsTheBatchesItShows();
    void cancelLeavesTheListAndPrintsNothing();
    void closingWhileMakingStopsIt_data();
    void closingWhileMakingStopsIt();
};

// A failure here keeps the tests from running at all, with the server's own account of the problem
// as the message.
void TestSheetPreview::initTestCase() {
    const QString problem = CupsTestServer::problem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Runs before each test and each data row, so jobs captured earlier are not counted again.
void TestSheetPreview::init() {
    QVERIFY(CupsTestServer::reset());
}

void TestSheetPreview::printsTheBatchesItShows_data() {
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("vector");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("batches");
    // Four files make three sheets: a with b, then c, then d. With a limit of 2 they fall into
    // batches of 2 and 1, and the sheet number starts again at 1.
    QTest::addRow("pictures, two sheets a batch")
        << qint64(2) << false
        << QStringList{QStringLiteral("批次_1 · 第 1 张"), QStringLiteral("批次_1 · 第 2 张"),
                       QStringLiteral("批次_2 · 第 1 张")}
        << 2;
    // A limit of 5 holds all three sheets, so they stay in one batch and are numbered through.
    QTest::addRow("vectors with cut lines, one batch")
        << qint64(5) << true
        << QStringList{QStringLiteral("批次_1 · 第 1 张"), QStringLiteral("批次_1 · 第 2 张"),
                       QStringLiteral("批次_1 · 第 3 张")}
        << 1;
}

// Prints one list twice, first by start and then through the preview. The preview's jobs must
// equal the shown files byte for byte, and match the start's jobs page by page.
void TestSheetPreview::printsTheBatchesItShows() {
    QFETCH(qint64, limit);
    QFETCH(bool, vector);
    QFETCH(QStringList, captions);
    QFETCH(int, batches);
    SheetOptions options;
    options.mode = vector ? SheetMode::Vector : SheetMode::Raster;
    options.cutLines = vector;
    Bench bench(limit, options);
    // Two small invoices paired, a large one alone, and a small one left over: a sheet alone at the end.
    bench.queue({QStringLiteral("a.pdf:300x400"), QStringLiteral("b.pdf:300x400"),
                 QStringLiteral("c.pdf:595x842"), QStringLiteral("d.pdf:300x400")});
    Answers answers;
    bench.state.clearLogs();

    // The run as the start button makes it, for comparison.
    blockingWait(bench.state.start(answers));
    // Taken before the reset below, which empties the server's record of jobs.
    const QList<CapturedJob> direct = CupsTestServer::capturedJobs();
    const QStringList directLines = makingLines(bench.state.logs());
    QCOMPARE(direct.size(), batches);
    QVERIFY(CupsTestServer::reset());
    bench.state.clearLogs();

    QVERIFY(blockingWait(bench.state.previewSheets(answers)));
    PreparedRun& prepared = bench.state.preparedRun();
    QTRY_COMPARE(prepared.state(), PreparedRun::State::Ready);
    QCOMPARE(captionsOf(prepared), captions);
    // Read before printing, which takes the run back to Empty.
    const QList<QByteArray> shown = bench.shownBatches();
    // Shown, not printed, not logged.
    QVERIFY(CupsTestServer::capturedJobs().isEmpty());
    QVERIFY(bench.state.logs().isEmpty());

    blockingWait(bench.state.printPreviewed());
    QCOMPARE(prepared.state(), PreparedRun::State::Empty);
    const QList<CapturedJob> printed = CupsTestServer::capturedJobs();
    QCOMPARE(printed.size(), shown.size());
    for (qsizetype i = 0; i < printed.size(); ++i) {
        // The very bytes shown.
        QVERIFY2(printed[i].data == shown[i], qPrintable(QStringLiteral("batch %1").arg(i + 1)));
        QCOMPARE(printed[i].title, QStringLiteral("批次_%1").arg(i + 1));
        // And the sheets the start alone makes: the same pages, pieces where they are there.
        const ReadBatch fromPreview = readBatch(printed[i].data);
        // The start made its own files in a separate run, so the two are compared by their pages,
        // images and content, not by their bytes.
        const ReadBatch fromStart = readBatch(direct[i].data);
        // A failed QCOMPARE leaves the test, so the loops below do not index past the shorter
        // list.
        QCOMPARE(fromPreview.pages.size(), fromStart.pages.size());
        for (qsizetype p = 0; p < fromPreview.pages.size(); ++p) {
            QCOMPARE(fromPreview.pages[p].width, fromStart.pages[p].width);
            QCOMPARE(fromPreview.pages[p].height, fromStart.pages[p].height);
            QCOMPARE(fromPreview.pages[p].images.size(), fromStart.pages[p].images.size());
            for (qsizetype k = 0; k < fromPreview.pages[p].images.size(); ++k)
                QCOMPARE(fromPreview.pages[p].images[k].box, fromStart.pages[p].images[k].box);
            QCOMPARE(fromPreview.pages[p].content, fromStart.pages[p].content);
        }
    }
    // The log reads as the start's: the making's lines come at their place in the run.
    QCOMPARE(makingLines(bench.state.logs()), directLines);
}

// Takes one Bench through three previews: one discarded, one printed, and one refused at the
// question.
void TestSheetPreview::cancelLeavesTheListAndPrintsNothing() {
    Bench bench(5, {});
    bench.queue({QStringLiteral("a.pdf:300x400"), QStringLiteral("bad.pdf:garbage"),
                 QStringLiteral("b.pdf:300x400")});
    const QStringList listBefore = bench.paths();
    const QStringList logBefore = bench.state.logs();
    Answers answers;

    // The start's questions come first: the preview shows what would print once they are answered.
    QVERIFY(blockingWait(bench.state.previewSheets(answers)));
    QCOMPARE(answers.askedUnreadable, QStringList{QStringLiteral("bad.pdf")});
    PreparedRun& prepared = bench.state.preparedRun();
    QTRY_COMPARE(prepared.state(), PreparedRun::State::Ready);
    // The two readable files share one sheet; the broken one has no place in it.
    QCOMPARE(captionsOf(prepared), QStringList{QStringLiteral("批次_1 · 第 1 张")});
    // Kept now, since discarding removes the row that holds the path.
    const QString shownFile = prepared.index(0).data(PreparedRun::PathRole).toString();
    QVERIFY(QFile::exists(shownFile));
    // Nothing leaves the list while the sheets are shown.
    QCOMPARE(bench.paths(), listBefore);

    prepared.discard();
    QCOMPARE(prepared.state(), PreparedRun::State::Empty);
    QCOMPARE(prepared.rowCount(), 0);
    QVERIFY(!QFile::exists(shownFile));
    QCOMPARE(bench.paths(), listBefore);
    QCOMPARE(bench.state.logs(), logBefore);
    // A discarded preview does not count as a run.
    QCOMPARE(bench.state.lastRun().kind, RunOutcome::Kind::None);
    QVERIFY(CupsTestServer::capturedJobs().isEmpty());
    // Printing from the preview applies the answers then, as a start does.
    QVERIFY(blockingWait(bench.state.previewSheets(answers)));
    QTRY_COMPARE(prepared.state(), PreparedRun::State::Ready);
    blockingWait(bench.state.printPreviewed());
    // Index 1 was bad.pdf. It leaves the list at printing, and the two readable files stay.
    QCOMPARE(bench.paths(), (QStringList{listBefore[0], listBefore[2]}));
    QVERIFY(bench.state.logs()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("已删除 1 个无法读取的文件: bad.pdf")));
    QCOMPARE(CupsTestServer::capturedJobs().size(), 1);
    // A cancelled question makes no preview.
    answers.unreadable = StartQuestions::UnreadableAnswer::Cancel;
    // A new unreadable file brings the question up again, this time answered with Cancel.
    bench.queue({QStringLiteral("bad2.pdf:garbage")});
    QVERIFY(!blockingWait(bench.state.previewSheets(answers)));
    QCOMPARE(prepared.state(), PreparedRun::State::Empty);
}

void TestSheetPreview::closingWhileMakingStopsIt_data() {
    QTest::addColumn<bool>("closed");
    QTest::addColumn<PreparedRun::State>("end");
    // Left alone, the making reaches the broken file at the end of the pile and fails there.
    QTest::addRow("left alone") << false << PreparedRun::State::Failed;
    QTest::addRow("closed after the first sheet") << true << PreparedRun::State::Stopped;
}

void TestSheetPreview::closingWhileMakingStopsIt() {
    QFETCH(bool, closed);
    QFETCH(PreparedRun::State, end);
    // Without the intake, so that no reading is cached: the making reads every file itself.
    QTemporaryDir dir;
    QList<QueuedFilePtr> files;
    // Two of these fit on a sheet, so 16 files make 8 sheets, the number of rows expected when the
    // making fails at the broken file after them.
    for (int i = 0; i < 16; ++i)
        files.append(makeQueuedFile(writeInput(dir.path(), QStringLiteral("f%1.pdf:300x400").arg(i))));
    files.append(makeQueuedFile(writeInput(dir.path(), QStringLiteral("bad.pdf:garbage"))));
    PdfWorkerPool pool;
    LogModel log;
    PrintedBefore history(nullptr, log);
    HomeFacilities facilities;
    // One sheet to a batch, so the first row comes with a finished file while most of the pile is
    // still to be made.
    facilities.batchPageLimit = [] { return qint64(1); };
    PrintSession session(facilities, pool, log, history);
    PreparedRun prepared(session);
    // Connected to the model before the slot below, so it checks the first insertion before that
    // slot can discard the run.
    QAbstractItemModelTester tester(&prepared, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QString firstFile;
    connect(&prepared, &PreparedRun::rowsInserted, this, [&] {
        if (!firstFile.isEmpty())
            return;
        // The path must be read before discard(), which removes the row. Once set, it also makes
        // later insertions return early, so the second making further down is not discarded.
        firstFile = prepared.index(0).data(PreparedRun::PathRole).toString();
        if (closed)
            prepared.discard();
    });
    QSignalSpy ended(&prepared, &PreparedRun::stateChanged);

    prepared.make(files, {}, {});
    // make() returns while the work is still going on; the end is reached through the event loop,
    // which the next check runs.
    QVERIFY(prepared.isBusy());
    QTRY_VERIFY(!prepared.isBusy());
    QCOMPARE(prepared.state(), end);
    QVERIFY(!firstFile.isEmpty());
    if (closed) {
        QCOMPARE(prepared.rowCount(), 0);
        QVERIFY(!QFile::exists(firstFile));
        // Nothing is left behind that would keep another making from starting.
        prepared.make(files.mid(0, 2), {}, {});
        QTRY_COMPARE(prepared.state(), PreparedRun::State::Ready);
        QCOMPARE(captionsOf(prepared), QStringList{QStringLiteral("批次_1 · 第 1 张")});
    } else {
        QVERIFY(prepared.error().startsWith(QStringLiteral("未能生成批次: ")));
        // The sheets made before the failure stay in view.
        QCOMPARE(prepared.rowCount(), 8);
    }
    // Neither a failed nor a stopped making writes to the log.
    QVERIFY(log.lines().isEmpty());
}

// Creates a QCoreApplication without a GUI; the polling checks need its event loop.
QTEST_GUILESS_MAIN(TestSheetPreview)
#include "tst_sheet_preview.moc"
