/*
 * Runs whole print runs against a CUPS test server and checks the log lines, the result, the
 * captured jobs, the preview files and the recorded history. Input PDFs are written from short
 * descriptions, and runPrint() wires engine, output and run together and blocks until the run
 * ends. The log callback is also the tests' lever: many of them wait for a certain line and then
 * switch the preview on, ask for a stop, throw, or lock the history at that point. Expected
 * batches come from a second engine with the same fixed file identifier, so they can be compared
 * byte for byte. init() renews server, folders and log before each row.
 */
#include "CupsPrintService.h"
#include "async/BlockingWait.h"
#include "imposition/PdfProcessingService.h"
#include "protocol/MessageError.h"
#include "history/HistoryStore.h"
#include "history/RunHistory.h"
#include "invoices/ContentHash.h"
#include "printing/BatchOutput.h"
#include "printing/PrintRun.h"
#include "printing/RunProgress.h"
#include "support/CupsTestServer.h"
#include "support/FakeUrlLauncher.h"
#include "support/HistoryLock.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// Replaces the real pause between batches to keep the tests quick. The log text does not follow it
// and still speaks of 5 seconds.
constexpr std::chrono::milliseconds testPause{50};

// Logged when a pause begins, whatever its true length, so tests use it to act between two
// batches.
const QString pauseLine = QStringLiteral("等待 5 秒以保护打印机...");

// "S1.pdf:300x400", "M.pdf:300x400x2" (two pages), "bad.pdf:garbage" (not a PDF).
void writeInput(const QString& folder, const QString& description) {
    // The last colon separates name and shape, as in "M.pdf:300x400x2", which gives M.pdf and
    // 300x400x2.
    const qsizetype colon = description.lastIndexOf(QLatin1Char(':'));
    const QString path = folder + QLatin1Char('/') + description.left(colon);
    const QString shape = description.mid(colon + 1);
    if (shape == QLatin1String("garbage")) {
        writeFile(path, "%PDF-1.4 garbage");
        return;
    }
    // "300x400x2" splits into 300, 400 and 2: a page 300 points wide and 400 high, made twice.
    // Without a third number the PDF has one page.
    const QStringList numbers = shape.split(QLatin1Char('x'));
    const TestPage page{numbers.at(0).toDouble(), numbers.at(1).toDouble()};
    writeFile(path, makePdf(QList<TestPage>(numbers.size() > 2 ? numbers.at(2).toInt() : 1, page)));
}

} // namespace

// Everything but the worker pool is renewed by init() before each test and each table row. The
// runs are driven from the test's own thread by blockingWait, so callbacks can touch local
// variables of the test.
class TestPrintRun : public QObject {
    Q_OBJECT

private slots:
    // Called once before the tests; if it fails, Qt Test runs none of them.
    void initTestCase();
    void init();
    void runs_data();
    void runs();
    void previewSwitchedOnDuringThePause();
    void twoPreviewsInOneRunGetTwoFiles();
    void fileRemovedDuringThePauseChangesNothing();
    void errorOutsideTheOutputStep();
    void pauseIsATimerOfItsFullLength();
    void stop_data();
    void stop();
    void recordsEachBatch_data();
    void recordsEachBatch();
    void unusableHistoryPrintsOn();
    void historyLockedAcrossABatch_data();
    void historyLockedAcrossABatch();
    void serverGoneWhileABatchWaits();

private:
    // Files queued from `descriptions`, written into the test's folder.
    QList<QueuedFilePtr> queue(const QStringList& descriptions);
    // The batches the engine makes of `files`, with the fixed file identifier the run's engine uses.
    QList<QByteArray> expectedBatches(const QList<QueuedFilePtr>& files, qint64 limit);
    // Runs one print run to its end and collects its log in _lines. `preview` is asked anew for
    // each batch, `onLine` sees a line after it was stored, and an exception from the run reaches
    // the caller. `progress` and `history` stay the caller's and may be null; an empty `printer`
    // means the default queue.
    PrintRun::Result runPrint(const QList<QueuedFilePtr>& files, qint64 limit,
                              const std::function<bool()>& preview,
                              const std::function<void(const QString&)>& onLine = {},
                              std::chrono::milliseconds pause = testPause, RunProgress* progress = nullptr,
                              RunHistory* history = nullptr, const QString& printer = {});
    // The contents of the preview PDFs, ordered by file name.
    QList<QByteArray> previewFiles() const;

    // Holds the input PDFs and, in the history tests, the database, so a new folder per row also
    // means an empty history.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QTemporaryDir> _previewDir;
    // Stands in for opening files on the desktop and keeps the URLs it was asked to open.
    std::shared_ptr<FakeUrlLauncher> _launcher;
    std::shared_ptr<PrintService> _printService; // the runs' printer; a new CupsPrintService per test
    // Shared by the engines of all tests and not renewed between them.
    PdfWorkerPool _pool;
    // The log lines of the current test in order; a second runPrint() in one test would append to
    // them.
    QStringList _lines;
};

void TestPrintRun::initTestCase() {
    // An empty text means the server can be used; otherwise the text becomes the failure message.
    const QString problem = CupsTestServer::problem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestPrintRun::init() {
    // Tests remove the default queue or add queues of their own, and the following rows count on
    // finding the standard set-up and no captured jobs.
    QVERIFY(CupsTestServer::reset());
    _dir = std::make_unique<QTemporaryDir>();
    _previewDir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid() && _previewDir->isValid());
    _launcher = std::make_shared<FakeUrlLauncher>();
    // Made anew because serverGoneWhileABatchWaits() replaces it with one that has other limits.
    _printService = std::make_shared<CupsPrintService>();
    _lines.clear();
}

QList<QueuedFilePtr> TestPrintRun::queue(const QStringList& descriptions) {
    QList<QueuedFilePtr> files;
    for (const QString& description : descriptions) {
        // The file has to exist before the queue entry for it is made.
        writeInput(_dir->path(), description);
        files.append(
            makeQueuedFile(_dir->filePath(description.left(description.lastIndexOf(QLatin1Char(':'))))));
    }
    return files;
}

QList<QByteArray> TestPrintRun::expectedBatches(const QList<QueuedFilePtr>& files, qint64 limit) {
    // Static mode gives equal input equal bytes. With a fresh identifier in each PDF, these
    // batches could never equal those the run builds for itself.
    const PdfProcessingService engine(_pool, PdfSheetWriter::IdMode::Static);
    return blockingWait(engine.batchProcessFiles(files, limit, {}));
}

PrintRun::Result TestPrintRun::runPrint(const QList<QueuedFilePtr>& files, qint64 limit,
                                        const std::function<bool()>& preview,
                                        const std::function<void(const QString&)>& onLine,
                                        std::chrono::milliseconds pause, RunProgress* progress,
                                        RunHistory* history, const QString& printer) {
    const PdfProcessingService engine(_pool, PdfSheetWriter::IdMode::Static);
    const QString folder = _previewDir->path();
    // Folder, preview switch and printer are passed as functions, so the output can ask for their
    // present values instead of keeping those from the start.
    const BatchOutput output(
        _printService, _launcher, [folder] { return folder; }, preview, {}, [printer] { return printer; });
    const PrintRun run(pause);
    const LogCallback log = [this, onLine](const QString& line) {
        // Stored before the test's hook is called: when the hook throws, the line it threw on is
        // still in the log.
        _lines.append(line);
        if (onLine)
            onLine(line);
    };
    // Engine, output, run and log are locals that the run uses while it is suspended. Blocking
    // here keeps them alive until it has finished.
    return blockingWait(run.run(files, limit, engine, output, log, progress, {}, history));
}

QList<QByteArray> TestPrintRun::previewFiles() const {
    QList<QByteArray> contents;
    const QDir dir(_previewDir->path());
    // Sorted by name, because the tests compare this list with the batches in order; the names
    // given to later previews must therefore sort after earlier ones.
    for (const QString& name : dir.entryList({QStringLiteral("preview_*.pdf")}, QDir::Files, QDir::Name)) {
        contents.append(readFile(dir.filePath(name)));
    }
    return contents;
}

void TestPrintRun::runs_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("printer");      // false: the default queue is removed, no printer at all
    QTest::addColumn<QStringList>("lines"); // %1: the input folder
    QTest::addColumn<int>("failed");        // -1: the run fails

    // A file with several pages is no invoice and is left out. With no batch left the run still
    // ends as fully done and sends nothing.
    QTest::addRow("every file has several pages")
        << QStringList{"M.pdf:300x400x2"} << 5 << true
        << QStringList{"开始处理 1 个文件...", "跳过: M.pdf (页数: 2, 非发票文件)", "\n生成了 0 个批次",
                       "\n✓ 全部完成!"}
        << 0;
    // Two small pages share one sheet, so the limit of 5 is not reached and one batch results. The
    // pause only separates batches and does not appear.
    QTest::addRow("one batch, no pause") << QStringList{"S1.pdf:300x400", "S2.pdf:300x400"} << 5 << true
                                         << QStringList{"开始处理 2 个文件...",  "缓冲: S1.pdf (等待配对)",
                                                        "拼版: S1.pdf + S2.pdf", "\n生成了 1 个批次",
                                                        "\n打印批次 1/1...",     "打印: 批次_1",
                                                        "✓ 打印成功: 批次_1",    "\n✓ 全部完成!"}
                                         << 0;
    // With a limit of 1, the sheet S1 + S2 fills the first batch and L needs a second. Two batches
    // have one pause between them.
    QTest::addRow("three files in two batches")
        << QStringList{"S1.pdf:300x400", "S2.pdf:300x400", "L.pdf:600x800"} << 1 << true
        << QStringList{"开始处理 3 个文件...",
                       "缓冲: S1.pdf (等待配对)",
                       "拼版: S1.pdf + S2.pdf",
                       "直通: L.pdf",
                       "\n生成了 2 个批次",
                       "\n打印批次 1/2...",
                       "打印: 批次_1",
                       "✓ 打印成功: 批次_1",
                       "等待 5 秒以保护打印机...",
                       "\n打印批次 2/2...",
                       "打印: 批次_2",
                       "✓ 打印成功: 批次_2",
                       "\n✓ 全部完成!"}
        << 0;
    // A failed batch does not end the run. The next one is tried after the same pause, and the
    // last line names both failures.
    QTest::addRow("no printer: each batch fails, the pause stays")
        << QStringList{"L1.pdf:600x800", "L2.pdf:600x800"} << 1 << false
        << QStringList{"开始处理 2 个文件...",
                       "直通: L1.pdf",
                       "直通: L2.pdf",
                       "\n生成了 2 个批次",
                       "\n打印批次 1/2...",
                       "打印: 批次_1",
                       "✗ 打印失败: 批次_1 - Exception: 没有默认打印机",
                       "等待 5 秒以保护打印机...",
                       "\n打印批次 2/2...",
                       "打印: 批次_2",
                       "✗ 打印失败: 批次_2 - Exception: 没有默认打印机",
                       "\n✗ 已完成，2/2 个批次失败: 批次_1, 批次_2"}
        << 2;
    // All batches are built before the first is printed, so one bad file keeps the good ones from
    // the printer as well. The %1 becomes the input folder in the test.
    QTest::addRow("unreadable PDF ends the run before any output")
        << QStringList{"S1.pdf:300x400", "L.pdf:600x800", "bad.pdf:garbage"} << 1 << true
        << QStringList{"开始处理 3 个文件...", "缓冲: S1.pdf (等待配对)", "直通: L.pdf",
                       "✗ 处理失败: PdfException: not a PDF file, or the file is damaged, path = "
                       "'%1/bad.pdf'"}
        << -1;
}

void TestPrintRun::runs() {
    QFETCH(QStringList, files);
    QFETCH(int, limit);
    QFETCH(bool, printer);
    QFETCH(QStringList, lines);
    QFETCH(int, failed);

    // Deletes the default queue; init() restores it for the next row.
    if (!printer)
        QVERIFY(CupsTestServer::admin("lpadmin", {"-x", CupsTestServer::defaultQueue}));
    const QList<QueuedFilePtr> queued = queue(files);
    // The entries are pointers, so the comparison at the end shows that the run neither reordered
    // nor exchanged nor removed any.
    const QList<QueuedFilePtr> before = queued;
    // Building the expected batches would throw for the unreadable file, so the failing row goes
    // without them.
    const QList<QByteArray> batches = failed < 0 ? QList<QByteArray>() : expectedBatches(queued, limit);

    PrintRun::Result result;
    QString error;
    try {
        result = runPrint(queued, limit, [] { return false; });
    } catch (...) {
        error = errorText(std::current_exception());
    }

    // Only lines that hold the marker go through arg(), which warns when there is nothing to
    // replace.
    for (QString& line : lines)
        line = line.contains(QLatin1String("%1")) ? line.arg(_dir->path()) : line;
    QCOMPARE(_lines, lines);
    if (failed < 0) {
        QVERIFY(error.startsWith(QStringLiteral("PdfException: ")));
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(result.batchCount, batches.size());
        QCOMPARE(result.failedCount, qsizetype(failed));
    }
    // What reached the queue's end: every batch, whole and in order, named after its batch.
    const QList<CapturedJob> jobs = CupsTestServer::capturedJobs();
    // Without a printer or after a failed build nothing may have arrived; otherwise there is one
    // job per batch.
    QCOMPARE(jobs.size(), printer && failed >= 0 ? batches.size() : 0);
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        // Checked with QVERIFY2 so that a mismatch names the batch instead of showing PDF bytes.
        QVERIFY2(jobs[i].data == batches[i], qPrintable(QStringLiteral("batch %1").arg(i + 1)));
        QCOMPARE(jobs[i].title, QStringLiteral("批次_%1").arg(i + 1));
    }
    QVERIFY(_launcher->asked.isEmpty());
    QCOMPARE(queued, before);
}

void TestPrintRun::previewSwitchedOnDuringThePause() {
    const QList<QueuedFilePtr> files = queue({"L1.pdf:600x800", "L2.pdf:600x800"});
    const QList<QByteArray> batches = expectedBatches(files, 1);
    bool preview = false;
    // The switch is read per batch. It is off for batch 1, which goes to the printer; the pause
    // line turns it on, so batch 2 is saved and opened instead. A value read once at the start
    // would print both.
    const PrintRun::Result result = runPrint(
        files, 1, [&preview] { return preview; },
        [&preview](const QString& line) {
            if (line == pauseLine)
                preview = true;
        });

    QCOMPARE(result.batchCount, 2);
    QCOMPARE(result.failedCount, 0);
    const QList<CapturedJob> jobs = CupsTestServer::capturedJobs();
    QCOMPARE(jobs.size(), 1);
    QVERIFY(jobs[0].data == batches[0]);
    QCOMPARE(previewFiles(), QList<QByteArray>{batches[1]});
    QCOMPARE(_launcher->asked.size(), 1);
    QVERIFY(_lines.contains(QStringLiteral("✓ 打印成功: 批次_1")));
    QVERIFY(_lines.contains(QStringLiteral("预览模式: 保存并打开文件...")));
}

void TestPrintRun::twoPreviewsInOneRunGetTwoFiles() {
    const QList<QueuedFilePtr> files = queue({"L1.pdf:600x800", "L2.pdf:600x800"});
    const QList<QByteArray> batches = expectedBatches(files, 1);
    const PrintRun::Result result = runPrint(files, 1, [] { return true; });

    QCOMPARE(result.failedCount, 0);
    // The second preview must not overwrite the first, even though the two follow each other
    // closely: both files exist, each with its own batch.
    QCOMPARE(previewFiles(), batches);
    QCOMPARE(_launcher->asked.size(), 2);
    QVERIFY(_launcher->asked[0] != _launcher->asked[1]);
    for (const QUrl& url : _launcher->asked)
        QVERIFY(_lines.contains(QStringLiteral("✓ 预览文件已打开: ") + url.toLocalFile()));
    QVERIFY(CupsTestServer::capturedJobs().isEmpty());
}

void TestPrintRun::fileRemovedDuringThePauseChangesNothing() {
    QList<QueuedFilePtr> files = queue({"L1.pdf:600x800", "L2.pdf:600x800", "L3.pdf:600x800"});
    const QList<QByteArray> batches = expectedBatches(files, 1);
    // The lambda shortens the very list that runPrint() was given by reference. Three batches have
    // two pauses, so L3 and then L2 are removed, yet three jobs must arrive: the run may not go
    // back to the caller's list once it is under way.
    const PrintRun::Result result = runPrint(
        files, 1, [] { return false; },
        [&files](const QString& line) {
            if (line == pauseLine && !files.isEmpty())
                files.removeLast();
        });

    QCOMPARE(result.batchCount, 3);
    QCOMPARE(result.failedCount, 0);
    const QList<CapturedJob> jobs = CupsTestServer::capturedJobs();
    QCOMPARE(jobs.size(), 3);
    for (qsizetype i = 0; i < jobs.size(); ++i)
        QVERIFY(jobs[i].data == batches[i]);
    QCOMPARE(_lines.last(), QStringLiteral("\n✓ 全部完成!"));
}

void TestPrintRun::errorOutsideTheOutputStep() {
    const QList<QueuedFilePtr> files = queue({"L1.pdf:600x800", "L2.pdf:600x800"});
    bool thrown = false;
    const PrintRun::Result result = runPrint(
        files, 1, [] { return false; },
        [&thrown](const QString& line) {
            // This line comes before the batch is handed to the output, so the error belongs to
            // the run's own loop. That is why the log below has "批次 1 打印失败" and not the output's
            // "✗ 打印失败" line.
            if (line == QStringLiteral("\n打印批次 1/2...") && !thrown) {
                thrown = true;
                throw MessageError(QStringLiteral("log full"));
            }
        });

    // The first batch is skipped whole, its pause included; the second goes on.
    QCOMPARE(_lines.mid(_lines.indexOf(QStringLiteral("\n生成了 2 个批次"))),
             (QStringList{"\n生成了 2 个批次", "\n打印批次 1/2...", "批次 1 打印失败: Exception: log full",
                          "\n打印批次 2/2...", "打印: 批次_2", "✓ 打印成功: 批次_2",
                          "\n✗ 已完成，1/2 个批次失败: 批次_1"}));
    // The skipped batch still counts: two batches, one failed, one job at the printer.
    QCOMPARE(result.batchCount, 2);
    QCOMPARE(result.failedCount, 1);
    QCOMPARE(CupsTestServer::capturedJobs().size(), 1);
}

void TestPrintRun::pauseIsATimerOfItsFullLength() {
    const QList<QueuedFilePtr> files = queue({"L1.pdf:600x800", "L2.pdf:600x800"});
    const std::chrono::milliseconds pause{400};
    QElapsedTimer clock;
    // -1 marks a moment that has not come yet; 0 would be a valid clock reading.
    qint64 pauseStarted = -1;
    qint64 pauseEnded = -1;
    int ticksInPause = 0;
    // Declared after the variables its handler refers to, so it is destroyed before them.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        // Counts ticks between the pause line and the heading of batch 2. At 10 ms each, a pause
        // of 400 ms leaves room for about 40; a pause that blocked the thread would leave none.
        if (pauseStarted >= 0 && pauseEnded < 0)
            ++ticksInPause;
    });
    ticker.start(10);
    clock.start();
    runPrint(
        files, 1, [] { return false; },
        [&](const QString& line) {
            if (line == pauseLine)
                pauseStarted = clock.elapsed();
            else if (line == QStringLiteral("\n打印批次 2/2..."))
                pauseEnded = clock.elapsed();
        },
        pause);

    // Checked first, since a difference built from a -1 would mean nothing.
    QVERIFY(pauseStarted >= 0 && pauseEnded >= 0);
    // Never shorter than asked, and the event loop runs meanwhile.
    QVERIFY2(pauseEnded - pauseStarted >= pause.count(),
             qPrintable(QString::number(pauseEnded - pauseStarted)));
    QVERIFY(ticksInPause > 0);
}

void TestPrintRun::stop_data() {
    QTest::addColumn<QString>("at"); // the log line on which the stop is asked for
    QTest::addColumn<int>("sent");
    // The stop comes just as batch 1 is handed over. It is not called back: one job is sent,
    // batches 2 and 3 are not.
    QTest::addRow("during a job") << "打印: 批次_1" << 1;
    // The pause is an hour long: only a stop that cuts it short lets the test end.
    QTest::addRow("during the pause") << QString(pauseLine) << 1;
    // L3 is the last file to be placed, so the stop is seen before the first batch is printed, and
    // all three are reported as not sent.
    QTest::addRow("while the batches are built") << "直通: L3.pdf" << 0;
}

void TestPrintRun::stop() {
    QFETCH(QString, at);
    QFETCH(int, sent);
    const QList<QueuedFilePtr> files = queue({"L1.pdf:600x800", "L2.pdf:600x800", "L3.pdf:600x800"});
    const QList<QByteArray> batches = expectedBatches(files, 1);
    RunProgress progress;
    progress.start();
    const PrintRun::Result result = runPrint(
        files, 1, [] { return false; },
        [&progress, at](const QString& line) {
            // Requested from within the run's own log call; the run notices it at its next check,
            // not in the middle of this line.
            if (line == at)
                progress.requestStop();
        },
        std::chrono::hours(1), &progress);

    // For sent = 1 this gives 批次_2 and 批次_3, for sent = 0 all three.
    QStringList notSent;
    for (int i = sent + 1; i <= 3; ++i)
        notSent.append(QStringLiteral("批次_%1").arg(i));
    QCOMPARE(result.notSent, notSent);
    // Batches held back by a stop are listed apart and do not count as failures.
    QCOMPARE(result.failedCount, 0);
    QCOMPARE(_lines.last(), QStringLiteral("\n■ 已停止，%1 个批次未打印: ").arg(3 - sent) +
                                notSent.join(QStringLiteral(", ")));
    // The heading of the first batch not sent must be missing, so the run stopped before starting
    // it.
    QVERIFY(!_lines.contains(QStringLiteral("\n打印批次 %1/3...").arg(sent + 1)));
    // The batch that was with the printer when the stop came is printed whole.
    const QList<CapturedJob> jobs = CupsTestServer::capturedJobs();
    QCOMPARE(jobs.size(), sent);
    if (sent > 0)
        QVERIFY(jobs[0].data == batches[0]);
    // Each large page fills a sheet and the limit is 1, so batches and sheets have the same number
    // here. The total stays 3 although the run was cut short.
    QCOMPARE(progress.sheetsDone(), sent);
    QCOMPARE(progress.sheetCount(), 3);
}

void TestPrintRun::recordsEachBatch_data() {
    QTest::addColumn<QString>("defaultQueue"); // its behaviour; empty: no printer at all
    QTest::addColumn<QString>("printer");      // the printer chosen; empty: the default
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("run");          // mode|printer
    QTest::addColumn<QStringList>("invoices"); // oldest first: outcome|printer|batch|file

    // One record per invoice, not per batch: S1 and S2 share a sheet and so have the same batch
    // name, but each gets its own entry.
    QTest::addRow("printed on the default printer")
        << "keep"
        << "" << false << "print|tessavo-capture"
        << QStringList{"printed|tessavo-capture|批次_1|S1.pdf", "printed|tessavo-capture|批次_1|S2.pdf",
                       "printed|tessavo-capture|批次_2|L.pdf"};
    QTest::addRow("printed on the printer chosen")
        << "keep"
        << "chosen" << false << "print|chosen"
        << QStringList{"printed|chosen|批次_1|S1.pdf", "printed|chosen|批次_1|S2.pdf",
                       "printed|chosen|批次_2|L.pdf"};
    // No printer was found, so the records carry an empty printer name, but the failed invoices
    // are still entered.
    QTest::addRow("no printer: each batch failed")
        << ""
        << "" << false << "print|"
        << QStringList{"failed||批次_1|S1.pdf", "failed||批次_1|S2.pdf", "failed||批次_2|L.pdf"};
    // The queue takes the first job and refuses the next. The failed record still names the queue,
    // since the printer was known.
    QTest::addRow("the second batch refused")
        << "once"
        << "" << false << "print|once"
        << QStringList{"printed|once|批次_1|S1.pdf", "printed|once|批次_1|S2.pdf",
                       "failed|once|批次_2|L.pdf"};
    // Nothing goes to a printer in preview mode, so the run and its records leave the printer
    // empty.
    QTest::addRow("previews") << "keep"
                              << "" << true << "preview|"
                              << QStringList{"preview||批次_1|S1.pdf", "preview||批次_1|S2.pdf",
                                             "preview||批次_2|L.pdf"};
}

void TestPrintRun::recordsEachBatch() {
    QFETCH(QString, defaultQueue);
    QFETCH(QString, printer);
    QFETCH(bool, preview);
    QFETCH(QString, run);
    QFETCH(QStringList, invoices);

    if (defaultQueue.isEmpty()) {
        QVERIFY(CupsTestServer::admin("lpadmin", {"-x", CupsTestServer::defaultQueue}));
    } else if (defaultQueue != QLatin1String("keep")) {
        // The row's word serves both as the queue's name and as its behaviour; -d then makes that
        // queue the default.
        QVERIFY(CupsTestServer::addQueue(defaultQueue, defaultQueue));
        QVERIFY(CupsTestServer::admin("lpadmin", {"-d", defaultQueue}));
    }
    if (!printer.isEmpty())
        QVERIFY(CupsTestServer::addQueue(printer, "keep"));
    // Two small invoices on one sheet, a large one on the next: two batches of one sheet.
    const QList<QueuedFilePtr> files = queue({"S1.pdf:300x400", "S2.pdf:300x401", "L.pdf:600x800"});
    HistoryStore store(_dir->filePath(QStringLiteral("history.sqlite")));
    QStringList problems;
    RunHistory history(store, [&problems](const QString& text) { problems.append(text); });
    runPrint(
        files, 1, [preview] { return preview; }, {}, testPause, nullptr, &history, printer);

    // The history reports its troubles through this callback, so an empty list means that each
    // batch was recorded without one.
    QCOMPARE(problems, QStringList());
    const QList<RunRecord> runs = blockingWait(store.runs());
    // Both batches belong to one run; the records below must all carry its id.
    QCOMPARE(runs.size(), 1);
    QCOMPARE(keyword(runs[0].mode) + QLatin1Char('|') + runs[0].printer, run);
    QList<InvoiceRecord> records = blockingWait(store.invoices({}));
    // The store returns the newest first, while the expected rows are written oldest first.
    std::reverse(records.begin(), records.end());
    QStringList recorded;
    for (const InvoiceRecord& record : records) {
        recorded.append(QStringList{keyword(record.outcome), record.printer, record.batchName,
                                    QueuedFile(record.file.filePath).displayName()}
                            .join(QLatin1Char('|')));
        QCOMPARE(record.runId, runs[0].id);
        // Hashed again from the input file, so the record must describe the invoice's own file and
        // not the sheet made from it.
        QCOMPARE(record.file.sha256, blockingWait(ContentHash::ofFile(record.file.filePath)));
    }
    QCOMPARE(recorded, invoices);
    QCOMPARE(records[1].file.pageSizePoints, QSizeF(300, 401));
    QCOMPARE(records[2].file.pageSizePoints, QSizeF(600, 800));
    // A chosen printer gets the jobs, the default none.
    const QString expectedQueue = !printer.isEmpty() ? printer
                                  : defaultQueue == QLatin1String("keep")
                                      ? QString(CupsTestServer::defaultQueue)
                                      : defaultQueue;
    for (const CapturedJob& job : CupsTestServer::capturedJobs())
        QCOMPARE(job.queue, expectedQueue);
}

void TestPrintRun::unusableHistoryPrintsOn() {
    const QList<QueuedFilePtr> files = queue({"L1.pdf:600x800", "L2.pdf:600x801"});
    // A folder where the history's file should be: it can never be opened.
    const QString path = _dir->filePath(QStringLiteral("history.sqlite"));
    QVERIFY(QDir().mkpath(path));
    // Constructing the store on an unusable path does not fail here; the trouble comes up once the
    // run records something.
    HistoryStore store(path);
    QStringList problems;
    RunHistory history(store, [&problems](const QString& text) { problems.append(text); });
    const PrintRun::Result result = runPrint(
        files, 1, [] { return false; }, {}, testPause, nullptr, &history);

    // A history that cannot be written is no print failure: both jobs arrive and the run ends as
    // fully done.
    QCOMPARE(result.failedCount, 0);
    QCOMPARE(CupsTestServer::capturedJobs().size(), 2);
    QCOMPARE(_lines.last(), QStringLiteral("\n✓ 全部完成!"));
    // Told once, naming the file, however many batches followed.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems[0].startsWith(QStringLiteral("HistoryException: ")) && problems[0].contains(path),
             qPrintable(problems[0]));
    // Stays true after the run, so a caller can see that the history is incomplete.
    QVERIFY(history.isBroken());
}

void TestPrintRun::historyLockedAcrossABatch_data() {
    QTest::addColumn<QString>("releasedAt");   // when the other program lets go of the history
    QTest::addColumn<QStringList>("recorded"); // the batches in the history, in the order written
    QTest::addColumn<QString>("warning");      // the line just before the end line; empty: none

    const QStringList all{"批次_1", "批次_2", "批次_3"};
    // Batch 2 meets the lock, the problem is reported, and the callback frees the file. The next
    // attempt succeeds, so nothing is missing and no warning is logged.
    QTest::addRow("released while batch 2 is tried again") << "first problem" << all << "";
    // The attempts for batch 2 run out. The lock ends as batch 3 starts, and batch 2 is then
    // written ahead of it, which keeps the order.
    QTest::addRow("released before batch 3: the missed batch first") << "batch 3" << all << "";
    // Batch 1 was recorded before the lock; the other two are printed but have to be named in the
    // warning.
    QTest::addRow("held to the end") << "after the run" << QStringList{"批次_1"}
                                     << "\n⚠ 批次_2、批次_3 已打印但未记入历史";
}

// Another program holds the history from batch 2 on: the run records what it can once the lock ends, the
// batches it missed first, and names those it never could.
void TestPrintRun::historyLockedAcrossABatch() {
    QFETCH(QString, releasedAt);
    QFETCH(QStringList, recorded);
    QFETCH(QString, warning);

    const QList<QueuedFilePtr> files = queue({"L1.pdf:600x800", "L2.pdf:600x801", "L3.pdf:600x802"});
    const QString path = _dir->filePath(QStringLiteral("history.sqlite"));
    HistoryStore store(path, std::chrono::milliseconds(50));
    HistoryLock lock(path);
    QStringList problems;
    // The callback may let go of the lock itself, from inside the failed attempt, so that the
    // attempt after it finds the file free.
    RunHistory history(
        store,
        [&](const QString& text) {
            problems.append(text);
            if (releasedAt == QLatin1String("first problem"))
                lock.release();
        },
        {}, RunHistory::Retry{2, std::chrono::milliseconds(10)});
    const auto onLine = [&](const QString& line) {
        // Batch 1 is recorded by then: nothing of the run holds the file.
        if (line == QStringLiteral("\n打印批次 2/3..."))
            QVERIFY(lock.take());
        if (line == QStringLiteral("\n打印批次 3/3...") && releasedAt == QLatin1String("batch 3"))
            lock.release();
    };
    const PrintRun::Result result = runPrint(
        files, 1, [] { return false; }, onLine, testPause, nullptr, &history);
    // Read before the release, to show that the lock ended where the row says and not somewhere
    // else.
    const bool heldToTheEnd = lock.held();
    // The history is read next, so the lock must be gone in every row, also in those that released
    // it earlier.
    lock.release();

    QCOMPARE(heldToTheEnd, releasedAt == QLatin1String("after the run"));
    QCOMPARE(result.failedCount, 0);
    QCOMPARE(CupsTestServer::capturedJobs().size(), 3);
    QCOMPARE(problems.size(), 1);
    QList<InvoiceRecord> records = blockingWait(store.invoices({}));
    // Ids grow in the order of writing, so sorting by them shows whether a missed batch was
    // written before the later one.
    std::sort(records.begin(), records.end(),
              [](const InvoiceRecord& a, const InvoiceRecord& b) { return a.id < b.id; });
    QStringList written;
    for (const InvoiceRecord& record : records) {
        QCOMPARE(record.outcome, InvoiceOutcome::Printed);
        written.append(record.batchName);
    }
    QCOMPARE(written, recorded);
    QStringList unrecorded;
    for (const UnrecordedBatch& batch : result.unrecorded)
        unrecorded.append(batch.batchName);
    // None lost: each batch is either in the history or named.
    QCOMPARE(written + unrecorded, (QStringList{"批次_1", "批次_2", "批次_3"}));
    // Broken means here that something stayed unrecorded; a lock that was overcome leaves no mark.
    QCOMPARE(history.isBroken(), !unrecorded.isEmpty());
    // The end line speaks of printing alone, so it reports full success even when a warning about
    // the history stands before it.
    QCOMPARE(_lines.last(), QStringLiteral("\n✓ 全部完成!"));
    if (warning.isEmpty()) {
        QVERIFY(!_lines.join(QLatin1Char('|')).contains(QStringLiteral("未记入历史")));
    } else {
        QCOMPARE(_lines.at(_lines.size() - 2), warning);
    }
}

// The print server goes away while a batch's job waits: the cancel that ends the wait cannot reach it, so
// the batch is neither printed nor failed, and nothing claims it was cancelled. Once the server is back
// the cancel is sent again, so that the job cannot print behind the user's back.
void TestPrintRun::serverGoneWhileABatchWaits() {
    const QString ticking = QStringLiteral("ticking");
    // The backend of this queue keeps its job moving, which leaves the job in the printing state
    // long enough for the server to be stopped.
    QVERIFY(CupsTestServer::addQueue(ticking, QStringLiteral("tick")));
    CupsPrintService::Limits limits;
    limits.pollInterval = std::chrono::milliseconds(100);
    // Far longer than the backend's tick: while the server answers, the job moves and never stalls.
    limits.stallLimit = std::chrono::milliseconds(3000);
    // Takes the place of the service from init(), as limits are given when it is constructed.
    _printService = std::make_shared<CupsPrintService>(limits);
    bool halted = false;
    int jobId = 0;
    // A failed check returns early from the test, and a server left halted would spoil the tests
    // after it. The guard resumes it on every way out, but only while `halted` is set.
    const auto resumeServer = qScopeGuard([&halted] {
        if (halted)
            CupsTestServer::resume();
    });
    // Stopped once the job is being printed, from the run's own event loop. A job that moves would keep
    // the run waiting for ever: when the server cannot be stopped, the job is cancelled and the test fails.
    QTimer watch;
    watch.setInterval(50);
    int polls = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int job = CupsTestServer::lastJobId(ticking);
        const bool processing = job > 0 && CupsTestServer::jobState(job) == IPP_JSTATE_PROCESSING;
        // Looks every 50 ms, up to 600 times, so it gives up after about 30 seconds. The 600th
        // miss falls through with job 0, which leaves `halted` false and cancels what is in the
        // queue.
        if (!processing && ++polls < 600)
            return;
        watch.stop();
        jobId = processing ? job : 0;
        // The server is halted only while the job is printing; earlier there would be no wait to
        // interrupt.
        halted = processing && CupsTestServer::halt();
        if (!halted)
            CupsTestServer::admin(QStringLiteral("cancel"), {QStringLiteral("-a"), ticking});
    });
    const auto onLine = [&watch](const QString& line) {
        // Polling starts when the batch is handed over, so the time spent on building does not use
        // up the attempts.
        if (line == QStringLiteral("打印: 批次_1"))
            watch.start();
    };
    const QList<QueuedFilePtr> files = queue({"L.pdf:600x800"});
    HistoryStore store(_dir->filePath(QStringLiteral("history.sqlite")));
    RunHistory history(store, {});
    const PrintRun::Result result = runPrint(
        files, 1, [] { return false; }, onLine, testPause, nullptr, &history, ticking);
    // These two come first: without a job or a stopped server, the results below would say nothing
    // about this case.
    QVERIFY(jobId > 0);
    QVERIFY(halted);

    // An unknown result is a third outcome next to done and failed. It is in neither of those, but
    // it keeps allDone() false.
    QCOMPARE(result.unknown, QStringList{"批次_1"});
    QVERIFY(result.failed.isEmpty());
    QVERIFY(!result.allDone());
    const QString unknownLine = QStringLiteral("⚠ 打印结果未知: 批次_1 - 请查看打印机队列中的作业 %1: ");
    // The size is checked before at(), which must not be called with a negative index. The line
    // has to name the job's number, so that the user can look for it in the queue, and say that
    // the cancel did not arrive.
    QVERIFY2(_lines.size() > 3 && _lines.at(_lines.size() - 2).startsWith(unknownLine.arg(jobId)) &&
                 _lines.at(_lines.size() - 2).contains(QStringLiteral("取消没有送达打印服务器")),
             qPrintable(_lines.join(QLatin1Char('\n'))));
    QCOMPARE(_lines.last(), QStringLiteral("\n⚠ 已完成，1/1 个批次结果未知，请检查打印机队列: 批次_1"));
    // No line may claim more than is known: neither that the job was cancelled nor that all is
    // done.
    for (const QString& line : std::as_const(_lines))
        QVERIFY2(!line.contains(QStringLiteral("已取消")) && !line.contains(QStringLiteral("全部完成")),
                 qPrintable(line));
    // The history gets the unknown outcome as well, so the invoice is entered neither as printed
    // nor as failed.
    const QList<InvoiceRecord> records = blockingWait(store.invoices({}));
    QCOMPARE(records.size(), 1);
    QCOMPARE(keyword(records[0].outcome), QStringLiteral("unknown"));

    // Resumed by hand because the test goes on with the server. `halted` is cleared only after
    // success, so if this check fails the guard tries again. The print service is a member and has
    // outlived the run, and the wait below keeps the event loop going.
    QVERIFY(CupsTestServer::resume());
    halted = false;
    // The job was still in the spool: now it ends cancelled rather than printing.
    QTRY_COMPARE_WITH_TIMEOUT(CupsTestServer::jobState(jobId), int(IPP_JSTATE_CANCELED), 60000);
    // The cancelled state alone would not rule out output, so the capture must be empty too.
    QVERIFY(CupsTestServer::capturedJobs().isEmpty());
}

// No window is needed; the core application's event loop carries the pauses, the timers and the
// waits.
QTEST_GUILESS_MAIN(TestPrintRun)
#include "tst_print_run.moc"
