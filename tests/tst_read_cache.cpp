#include "async/BlockingWait.h"
#include "home/FileChecks.h"
#include "imposition/PdfProcessingService.h"
#include "intake/FileIntake.h"
#include "support/TestPdf.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;

Q_DECLARE_METATYPE(tessavo::SheetMode)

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
    QTest::addColumn<int>("readsPerFile"); // of the three single-page files; the skipped one costs one

    QTest::addRow("raster") << SheetMode::Raster << PdfReadCache::defaultBudgetBytes << 1;
    QTest::addRow("vector") << SheetMode::Vector << PdfReadCache::defaultBudgetBytes << 1;
    // No room: only the light part is kept, and the run asks for each page again.
    QTest::addRow("raster, no room") << SheetMode::Raster << qint64(1) << 2;
    QTest::addRow("vector, no room") << SheetMode::Vector << qint64(1) << 2;
}

void TestReadCache::oneReadPerFile() {
    QFETCH(SheetMode, mode);
    QFETCH(qint64, budget);
    QFETCH(int, readsPerFile);

    SheetOptions options;
    options.mode = mode;
    const QStringList paths = writeFiles();

    PdfWorkerPool pool({}, 2);
    pool.reads().setBudgetBytes(budget);
    FileChecks checks(pool, [&options] { return options.mode == SheetMode::Vector; });
    const QList<QueuedFilePtr> files = takeIn(pool, paths, checks);
    QCOMPARE(files.size(), 4);
    // The intake and the checks shared one reading of each file.
    QCOMPARE(pool.requestsSent(), 4);
    QVERIFY(pool.reads().heldBytes() <= budget);
    QCOMPARE(checks.of(files[3]).pageSizes, (QList<QSizeF>{{320, 400}, {700, 800}}));
    QVERIFY(!files[0]->identity().sha256.isEmpty());

    QStringList log;
    const QList<QByteArray> batches = run(pool, files, options, &log);
    QCOMPARE(pool.requestsSent(), 1 + 3 * readsPerFile);
    // The run took what it placed: nothing of its pages stays behind.
    QCOMPARE(pool.reads().heldBytes(), 0);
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

QTEST_GUILESS_MAIN(TestReadCache)
#include "tst_read_cache.moc"
