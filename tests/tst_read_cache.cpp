#include "async/BlockingWait.h"
#include "home/FileChecks.h"
#include "imposition/PdfProcessingService.h"
#include "intake/FileIntake.h"
#include "support/InvoicePdf.h"
#include "support/TestPdf.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;

Q_DECLARE_METATYPE(tessavo::SheetMode)
Q_DECLARE_METATYPE(tessavo::PdfWorkerRequest::Placement)
Q_DECLARE_METATYPE(tessavo::PdfWorkerReply::Status)

// Each file is read by a worker once: the intake's invoice number, the row's check and the run's page
// come from one reading, as long as the file is unchanged and the cache has room.
class TestReadCache : public QObject {
    Q_OBJECT

private slots:
    void init();
    void oneReadPerFile_data();
    void oneReadPerFile();
    void changedFileIsReadAgain();
    void noRenderWithoutRoom();
    void roomHeldUntilWritten_data();
    void roomHeldUntilWritten();
    void keptRecordAnswersAsTheReading_data();
    void keptRecordAnswersAsTheReading();

private:
    QStringList writeFiles();
    // The list as the window's intake makes it, checked as its rows are.
    QList<QueuedFilePtr> takeIn(PdfWorkerPool& pool, const QStringList& paths, FileChecks& checks);
    QList<QByteArray> run(PdfWorkerPool& pool, const QList<QueuedFilePtr>& files, const SheetOptions& options,
                          QStringList* log = nullptr);

    std::unique_ptr<QTemporaryDir> _dir;
};

void TestReadCache::init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

QStringList TestReadCache::writeFiles() {
    QStringList paths;
    const QList<QList<TestPage>> files{{{300, 400}}, {{600, 800}}, {{302, 400}}, {{320, 400}, {700, 800}}};
    for (qsizetype i = 0; i < files.size(); ++i) {
        paths.append(_dir->filePath(QStringLiteral("f%1.pdf").arg(i)));
        writeFile(paths.last(), makePdf(files[i]));
    }
    return paths;
}

QList<QueuedFilePtr> TestReadCache::takeIn(PdfWorkerPool& pool, const QStringList& paths,
                                           FileChecks& checks) {
    QList<QueuedFilePtr> files;
    FileIntake intake(files, {.identifyWith = &pool}, {});
    blockingWait(intake.take(paths));
    checks.follow(files);
    const auto checked = [&] {
        return std::all_of(files.cbegin(), files.cend(),
                           [&](const QueuedFilePtr& f) { return checks.of(f).done; });
    };
    [&] { QTRY_VERIFY_WITH_TIMEOUT(checked(), 60'000); }();
    return files;
}

QList<QByteArray> TestReadCache::run(PdfWorkerPool& pool, const QList<QueuedFilePtr>& files,
                                     const SheetOptions& options, QStringList* log) {
    const PdfProcessingService engine(pool, PdfSheetWriter::IdMode::Static);
    const LogCallback onLog = [log](const QString& line) {
        if (log)
            log->append(line);
    };
    return blockingWait(engine.batchProcessFiles(files, 5, onLog, options));
}

void TestReadCache::oneReadPerFile_data() {
    QTest::addColumn<SheetMode>("mode");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<qint64>("pageRoom");
    QTest::addColumn<int>("runRequests"); // for the three single-page files; the skipped one needs none

    const qint64 any = PdfReadCache::unlimitedPages;
    QTest::addRow("raster") << SheetMode::Raster << PdfReadCache::defaultBudgetBytes << any << 0;
    QTest::addRow("vector") << SheetMode::Vector << PdfReadCache::defaultBudgetBytes << any << 0;
    // No room: only the light part is kept, and the run asks for each page again.
    QTest::addRow("raster, no room") << SheetMode::Raster << qint64(1) << any << 3;
    QTest::addRow("vector, no room") << SheetMode::Vector << qint64(1) << any << 3;
    // Room for one page: the first file's is placed ahead, the others are left unplaced for the run,
    // which asks for each once. (With vector sheets the rows' checks would ask for the pages left
    // unplaced, which is why the window keeps no such room.)
    QTest::addRow("raster, one page ahead")
        << SheetMode::Raster << PdfReadCache::defaultBudgetBytes << qint64(1) << 2;
}

void TestReadCache::oneReadPerFile() {
    QFETCH(SheetMode, mode);
    QFETCH(qint64, budget);
    QFETCH(qint64, pageRoom);
    QFETCH(int, runRequests);

    SheetOptions options;
    options.mode = mode;
    const QStringList paths = writeFiles();

    PdfWorkerPool pool({}, 2);
    pool.reads().setBudgetBytes(budget);
    pool.reads().setPageRoom(pageRoom);
    FileChecks checks(pool, [&options] { return options.mode == SheetMode::Vector; });
    const QList<QueuedFilePtr> files = takeIn(pool, paths, checks);
    QCOMPARE(files.size(), 4);
    // The intake and the checks shared one reading of each file.
    QCOMPARE(pool.requestsSent(), 4);
    QVERIFY(pool.reads().heldBytes() <= budget);
    QVERIFY(pool.reads().heldPages() <= pageRoom);
    QCOMPARE(checks.of(files[3]).pageSizes, (QList<QSizeF>{{320, 400}, {700, 800}}));
    QVERIFY(!files[0]->identity().sha256.isEmpty());

    QStringList log;
    const QList<QByteArray> batches = run(pool, files, options, &log);
    QCOMPARE(pool.requestsSent(), 4 + runRequests);
    // The run took what it placed and wrote it: nothing of its pages stays behind, nor holds room.
    QCOMPARE(pool.reads().heldBytes(), 0);
    QCOMPARE(pool.reads().heldPages(), 0);
    QCOMPARE(log, (QStringList{"缓冲: f0.pdf (等待配对)", "直通: f1.pdf", "拼版: f0.pdf + f2.pdf",
                               "跳过: f3.pdf (页数: 2, 非发票文件)"}));

    // The same sheets as a run on a pool that never saw the files.
    PdfWorkerPool cold({}, 2);
    QList<QueuedFilePtr> fresh;
    for (const QString& path : paths)
        fresh.append(makeQueuedFile(path));
    QCOMPARE(run(cold, fresh, options), batches);
}

void TestReadCache::changedFileIsReadAgain() {
    const QStringList paths = writeFiles();
    PdfWorkerPool pool({}, 2);
    FileChecks checks(pool);
    const QList<QueuedFilePtr> files = takeIn(pool, paths, checks);
    QCOMPARE(pool.requestsSent(), 4);

    // Another invoice in its place, of another size: the kept reading is not what would print.
    const QByteArray replacement = makePdf({{1000, 800}});
    QVERIFY(replacement.size() != QFileInfo(paths[0]).size());
    writeFile(paths[0], replacement);
    QStringList log;
    run(pool, files, {}, &log);
    QCOMPARE(log.value(0), QStringLiteral("文件已变化: f0.pdf"));
    QCOMPARE(log.value(1), QStringLiteral("直通: f0.pdf"));
    QCOMPARE(pool.requestsSent(), 5);
}

// A render that the cache has no room for would pass through this process only to be dropped: once
// one was, readings leave page 1 unrendered until room is made, and the run renders it itself.
void TestReadCache::noRenderWithoutRoom() {
    const QStringList paths = writeFiles();
    PdfWorkerPool pool({}, 1);
    pool.reads().setBudgetBytes(1);
    const PdfWorkerReply first = blockingWait(pool.reads().read(paths[0]));
    QCOMPARE(first.placed, PdfWorkerRequest::Placement::Render);
    const PdfWorkerReply second = blockingWait(pool.reads().read(paths[1]));
    QCOMPARE(second.placed, PdfWorkerRequest::Placement::None);
    QCOMPARE(second.pageSizes, (QList<QSizeF>{{600, 800}}));
    QCOMPARE(pool.requestsSent(), 2);

    // The run asks for each render once, and makes the sheets a run on a fresh pool makes.
    // Files the intake identified: the run needs no page text.
    const QList<QueuedFilePtr> files{makeQueuedFile(paths[0], {first.sha256, {}}),
                                     makeQueuedFile(paths[1], {second.sha256, {}})};
    const QList<QByteArray> batches = run(pool, files, {});
    QCOMPARE(pool.requestsSent(), 4);
    PdfWorkerPool cold({}, 1);
    QCOMPARE(run(cold, files, {}), batches);

    // A vector page is still read: the row shows whether it can be placed.
    pool.reads().setPlacing([] { return PdfReadCache::Placing{PdfWorkerRequest::Placement::Vector, false}; });
    QCOMPARE(blockingWait(pool.reads().read(paths[2])).placed, PdfWorkerRequest::Placement::Vector);
}

void TestReadCache::roomHeldUntilWritten_data() {
    QTest::addColumn<PdfWorkerRequest::Placement>("place");
    QTest::addRow("render") << PdfWorkerRequest::Placement::Render;
    QTest::addRow("vector") << PdfWorkerRequest::Placement::Vector;
}

// A page taken by a run is on sheets not yet written: it holds its room until the run says its batch is
// written, and readings meanwhile leave their pages for the run rather than read them to drop them.
void TestReadCache::roomHeldUntilWritten() {
    QFETCH(PdfWorkerRequest::Placement, place);
    QStringList paths = writeFiles();
    paths.append(_dir->filePath(QStringLiteral("f4.pdf")));
    writeFile(paths.last(), makePdf({{310, 400}}));
    PdfWorkerPool pool({}, 1);
    pool.reads().setPlacing([place] { return PdfReadCache::Placing{place, false}; });
    pool.reads().setPageRoom(1);
    const auto placedBy = [&pool](const QString& path) {
        return blockingWait(pool.reads().read(path)).placed;
    };

    QCOMPARE(placedBy(paths[0]), place);
    QCOMPARE(pool.reads().heldPages(), 1);
    QVERIFY(pool.reads().heldBytes() > 0);
    QCOMPARE(placedBy(paths[1]), PdfWorkerRequest::Placement::None);

    // Taken: the run gets the page kept for it, without a request.
    const PdfWorkerReply taken = blockingWait(pool.reads().take(paths[0]));
    QVERIFY(taken.hasPlacement());
    QCOMPARE(pool.requestsSent(), 2);
    QCOMPARE(placedBy(paths[2]), PdfWorkerRequest::Placement::None);
    QCOMPARE(pool.reads().heldPages(), 1);

    // Written: the room is free for the next page, and nothing of the page stays behind.
    pool.reads().written(paths[1]); // never taken: holds nothing to release
    QCOMPARE(pool.reads().heldPages(), 1);
    pool.reads().written(paths[0]);
    QCOMPARE(pool.reads().heldPages(), 0);
    QCOMPARE(pool.reads().heldBytes(), 0);
    QCOMPARE(placedBy(paths[4]), place);
    QCOMPARE(pool.requestsSent(), 4);
    // What was kept of the first file is its small record: asked again, it is not read again.
    QCOMPARE(blockingWait(pool.reads().read(paths[0])).pageSizes, (QList<QSizeF>{{300, 400}}));
    QCOMPARE(pool.requestsSent(), 4);
}

void TestReadCache::keptRecordAnswersAsTheReading_data() {
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<PdfWorkerRequest::Placement>("place");
    QTest::addColumn<PdfWorkerReply::Status>("placeStatus");
    QTest::addColumn<bool>("isInvoice");

    using Placement = PdfWorkerRequest::Placement;
    using Status = PdfWorkerReply::Status;
    // Fields from the QR and the text that disagree on the number: every kind of member is filled.
    const QByteArray invoice =
        invoicePdf(QStringLiteral("01,04,031001900111,12345679,283.02,20191210,12345678901234567890,A1B2"),
                   classicInvoiceLines());
    QTest::addRow("invoice, rendered") << invoice << Placement::Render << Status::Ok << true;
    QTest::addRow("invoice, as vectors") << invoice << Placement::Vector << Status::Ok << true;
    QTest::addRow("invoice, not placed") << invoice << Placement::None << Status::Ok << true;
    QTest::addRow("no invoice, two pages") << makePdf({{320, 400}, {700, 800}}) << Placement::Render
                                           << Status::Ok << false;
    // Its render is refused: the failure is what a run meets when it places the page.
    QTest::addRow("page too large to render")
        << makePdf({{14000, 14000}}) << Placement::Render << Status::PdfFailure << false;
}

// Once a run has taken the page, what stays of the file is a small record; every later asker gets from it
// the reply the reading gave, but for the page and text it let go of, and the file is not read again.
void TestReadCache::keptRecordAnswersAsTheReading() {
    QFETCH(QByteArray, pdf);
    QFETCH(PdfWorkerRequest::Placement, place);
    QFETCH(PdfWorkerReply::Status, placeStatus);
    QFETCH(bool, isInvoice);
    const QString path = _dir->filePath(QStringLiteral("invoice.pdf"));
    writeFile(path, pdf);
    PdfWorkerPool pool({}, 1);
    pool.reads().setPlacing([place] { return PdfReadCache::Placing{place, true}; });

    const PdfWorkerReply read = blockingWait(pool.reads().read(path, true));
    QCOMPARE(read.placeStatus, placeStatus);
    QCOMPARE(read.hasPlacement(), place != PdfWorkerRequest::Placement::None);
    QCOMPARE(read.fields.totalFen.has_value() && !read.fields.disagreements.isEmpty(), isInvoice);
    const PdfWorkerReply taken = blockingWait(pool.reads().take(path));
    QCOMPARE(taken.hasPlacement(), read.hasPlacement());
    pool.reads().written(path);
    const PdfWorkerReply again = blockingWait(pool.reads().read(path));
    QCOMPARE(pool.requestsSent(), 1);

    QCOMPARE(again.status, read.status);
    QCOMPARE(again.message, read.message);
    QCOMPARE(again.cause, read.cause);
    QCOMPARE(again.pageCount, read.pageCount);
    QCOMPARE(again.pageSizes, read.pageSizes);
    QCOMPARE(again.sha256, read.sha256);
    QCOMPARE(again.placed, read.placed);
    QCOMPARE(again.placeStatus, read.placeStatus);
    QCOMPARE(again.placeCause, read.placeCause);
    QCOMPARE(again.placeMessage, read.placeMessage);
    QCOMPARE(again.fields, read.fields);
    // A placement failure stays; a page placed is let go of.
    QCOMPARE(again.hasPlacement(), placeStatus != PdfWorkerReply::Status::Ok);
    QVERIFY(again.text.isEmpty());
}

// The invoices are drawn with Qt's fonts.
QTEST_MAIN(TestReadCache)
#include "tst_read_cache.moc"
