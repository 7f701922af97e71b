#include "async/BlockingWait.h"
#include "errors/AppError.h"
#include "errors/MessageError.h"
#include "errors/PdfError.h"
#include "engine/SheetLayout.h"
#include "engine/PdfProcessingService.h"
#include "support/BatchReader.h"
#include "support/HostilePdf.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

struct TestFile {
    QString name;
    TestPage page;
    int pageCount = 1;
};

// "S1.pdf:300x400" or "M.pdf:320x400x3" (three pages).
TestFile parseFile(const QString& description) {
    const qsizetype colon = description.lastIndexOf(QLatin1Char(':'));
    const QStringList numbers = description.mid(colon + 1).split(QLatin1Char('x'));
    TestFile file;
    file.name = description.left(colon);
    file.page.width = numbers.at(0).toDouble();
    file.page.height = numbers.at(1).toDouble();
    file.pageCount = numbers.size() > 2 ? numbers.at(2).toInt() : 1;
    return file;
}

QString sizeKey(int w, int h) {
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

bool near(double a, double b) {
    return qAbs(a - b) < 1e-6;
}

} // namespace

class TestImposition : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void buildsBatches_data();
    void buildsBatches();
    void renderFailureInPairEndsRun();
    void laterFilesFinishingFirstChangeNothing();
    void firstFailureInListOrderEndsRun();
    void listChangingLengthEndsRun_data();
    void listChangingLengthEndsRun();
    void writesPdfCoordinatesAndNoProperties();
    void renderedSheetShowsStampAndBlankHalf();

private:
    // Writes the files under the working directory; `flat` names them without any "/".
    QList<QueuedFilePtr> makeFiles(const QStringList& descriptions, bool flat = false);

    std::unique_ptr<QTemporaryDir> _dir;
    QString _previousDir;
    QHash<QString, QString> _nameBySize; // rendered pixel size -> file name
    QSet<QString> _smallNames;
    PdfWorkerPool _pool;
    PdfProcessingService _service{_pool, PdfSheetWriter::IdMode::Static};
};

void TestImposition::init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _previousDir = QDir::currentPath();
    QDir::setCurrent(_dir->path());
    _nameBySize.clear();
    _smallNames.clear();
}

void TestImposition::cleanup() {
    QDir::setCurrent(_previousDir);
    _dir.reset();
}

QList<QueuedFilePtr> TestImposition::makeFiles(const QStringList& descriptions, bool flat) {
    QList<QueuedFilePtr> files;
    for (const QString& description : descriptions) {
        const TestFile file = parseFile(description);
        QList<TestPage> pages;
        for (int i = 0; i < file.pageCount; ++i)
            pages.append(file.page);
        const QString path = flat ? file.name : QStringLiteral("in/sub/") + file.name;
        writeFile(path, makePdf(pages));
        files.append(makeQueuedFile(path));
        _nameBySize.insert(sizeKey(int(file.page.width * 2), int(file.page.height * 2)), file.name);
        if (file.page.width <= 500 || file.page.height <= 500)
            _smallNames.insert(file.name);
    }
    return files;
}

void TestImposition::buildsBatches_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("batches"); // sheets split by "|", images of a sheet by "/"

    QTest::addRow("worked example") << QStringList{"S1.pdf:300x400",  "L1.pdf:600x800", "S2.pdf:302x400",
                                                   "M.pdf:320x400x3", "L2.pdf:610x800", "S3.pdf:304x400"}
                                    << qint64(2) << false
                                    << QStringList{"缓冲: S1.pdf (等待配对)",
                                                   "直通: L1.pdf",
                                                   "拼版: S1.pdf + S2.pdf",
                                                   "跳过: M.pdf (页数: 3, 非发票文件)",
                                                   "直通: L2.pdf",
                                                   "缓冲: S3.pdf (等待配对)",
                                                   "收尾: S3.pdf (单独成页)"}
                                    << QStringList{"L1.pdf|S1.pdf/S2.pdf", "L2.pdf|S3.pdf"};
    QTest::addRow("size classes, height tested first")
        << QStringList{"a.pdf:500x800", "b.pdf:501x800", "c.pdf:800x500", "d.pdf:501x501"} << qint64(10)
        << false << QStringList{"缓冲: a.pdf (等待配对)", "直通: b.pdf", "拼版: a.pdf + c.pdf", "直通: d.pdf"}
        << QStringList{"b.pdf|a.pdf/c.pdf|d.pdf"};
    QTest::addRow("exactly the limit: one batch")
        << QStringList{"L1.pdf:600x800", "L2.pdf:602x800", "L3.pdf:604x800"} << qint64(3) << false
        << QStringList{"直通: L1.pdf", "直通: L2.pdf", "直通: L3.pdf"} << QStringList{"L1.pdf|L2.pdf|L3.pdf"};
    QTest::addRow("twice the limit plus one")
        << QStringList{"L1.pdf:600x800", "S1.pdf:300x400", "S2.pdf:302x400", "L2.pdf:602x800",
                       "L3.pdf:604x800"}
        << qint64(2) << false
        << QStringList{"直通: L1.pdf", "缓冲: S1.pdf (等待配对)", "拼版: S1.pdf + S2.pdf", "直通: L2.pdf",
                       "直通: L3.pdf"}
        << QStringList{"L1.pdf|S1.pdf/S2.pdf", "L2.pdf|L3.pdf"};
    QTest::addRow("2N+1 sheets with N=2")
        << QStringList{"L1.pdf:600x800", "L2.pdf:602x800", "L3.pdf:604x800", "L4.pdf:606x800",
                       "L5.pdf:608x800"}
        << qint64(2) << false
        << QStringList{"直通: L1.pdf", "直通: L2.pdf", "直通: L3.pdf", "直通: L4.pdf", "直通: L5.pdf"}
        << QStringList{"L1.pdf|L2.pdf", "L3.pdf|L4.pdf", "L5.pdf"};
    QTest::addRow("waiting small invoice crosses a full batch")
        << QStringList{"S1.pdf:300x400", "L1.pdf:600x800", "S2.pdf:302x400"} << qint64(1) << false
        << QStringList{"缓冲: S1.pdf (等待配对)", "直通: L1.pdf", "拼版: S1.pdf + S2.pdf"}
        << QStringList{"L1.pdf", "S1.pdf/S2.pdf"};
    QTest::addRow("waiting small invoice ends alone after a full batch")
        << QStringList{"S1.pdf:300x400", "L1.pdf:600x800"} << qint64(1) << false
        << QStringList{"缓冲: S1.pdf (等待配对)", "直通: L1.pdf", "收尾: S1.pdf (单独成页)"}
        << QStringList{"L1.pdf", "S1.pdf"};
    QTest::addRow("multi-page file between two small ones")
        << QStringList{"S1.pdf:300x400", "M.pdf:320x400x2", "S2.pdf:302x400"} << qint64(5) << false
        << QStringList{"缓冲: S1.pdf (等待配对)", "跳过: M.pdf (页数: 2, 非发票文件)",
                       "拼版: S1.pdf + S2.pdf"}
        << QStringList{"S1.pdf/S2.pdf"};
    QTest::addRow("names without a slash are shown whole")
        << QStringList{"D:\\in\\S1.pdf:300x400", "D:\\in\\L1.pdf:600x800"} << qint64(5) << true
        << QStringList{"缓冲: D:\\in\\S1.pdf (等待配对)", "直通: D:\\in\\L1.pdf",
                       "收尾: D:\\in\\S1.pdf (单独成页)"}
        << QStringList{"D:\\in\\L1.pdf|D:\\in\\S1.pdf"};
    QTest::addRow("empty list") << QStringList{} << qint64(5) << false << QStringList{} << QStringList{};
    QTest::addRow("only multi-page files")
        << QStringList{"M1.pdf:300x400x2", "M2.pdf:600x800x4"} << qint64(5) << false
        << QStringList{"跳过: M1.pdf (页数: 2, 非发票文件)", "跳过: M2.pdf (页数: 4, 非发票文件)"}
        << QStringList{};
    QTest::addRow("limit below one: a batch per sheet")
        << QStringList{"L1.pdf:600x800", "L2.pdf:602x800"} << qint64(0) << false
        << QStringList{"直通: L1.pdf", "直通: L2.pdf"} << QStringList{"L1.pdf", "L2.pdf"};
}

void TestImposition::buildsBatches() {
    QFETCH(QStringList, files);
    QFETCH(qint64, limit);
    QFETCH(bool, flat);
    QFETCH(QStringList, log);
    QFETCH(QStringList, batches);

    const QList<QueuedFilePtr> queue = makeFiles(files, flat);
    QStringList lines;
    const LogCallback onLog = [&lines](const QString& line) { lines.append(line); };
    const QList<QByteArray> result = blockingWait(_service.batchProcessFiles(queue, limit, onLog));
    QCOMPARE(lines, log);

    QStringList described;
    for (const QByteArray& bytes : result) {
        const ReadBatch batch = readBatch(bytes);
        QVERIFY(!batch.hasInfo);
        QVERIFY(batch.pages.size() <= qMax<qint64>(limit, 1));
        QStringList sheets;
        for (const ReadPage& page : batch.pages) {
            QVERIFY(near(page.width, a4::width) && near(page.height, a4::height));
            QStringList names;
            for (const PlacedImage& image : page.images) {
                const QString name = _nameBySize.value(sizeKey(image.pixelWidth, image.pixelHeight));
                QVERIFY2(!name.isEmpty(), qPrintable(sizeKey(image.pixelWidth, image.pixelHeight)));
                names.append(name);
                QVERIFY(image.flate);
                QVERIFY(image.softMask);
            }
            // Each image sits fitted, top-left aligned, in the box its sheet layout gives it.
            QVERIFY(!names.isEmpty());
            const SheetLayout layout = names.size() == 2                ? SheetLayout::Pair
                                       : _smallNames.contains(names[0]) ? SheetLayout::Lone
                                                                        : SheetLayout::Full;
            const QList<Box> boxes = sheetBoxes(layout);
            QCOMPARE(page.images.size(), boxes.size());
            for (qsizetype i = 0; i < boxes.size(); ++i) {
                const PlacedImage& image = page.images[i];
                const Box expected = fitTopLeft(image.pixelWidth, image.pixelHeight, boxes[i]);
                QVERIFY2(near(image.box.left, expected.left) && near(image.box.top, expected.top) &&
                             near(image.box.width, expected.width) && near(image.box.height, expected.height),
                         qPrintable(names[i]));
            }
            sheets.append(names.join(QLatin1Char('/')));
        }
        described.append(sheets.join(QLatin1Char('|')));
    }
    QCOMPARE(described, batches);
}

void TestImposition::renderFailureInPairEndsRun() {
    // A batch is saved first (limit 1), then the second file of the pair measures as a small invoice and
    // cannot be rendered: 40000 pixels high at 2x.
    const QList<QueuedFilePtr> queue =
        makeFiles({"L1.pdf:600x800", "S1.pdf:300x400", "S2.pdf:302x20000", "S3.pdf:304x400"});
    QStringList lines;
    const LogCallback onLog = [&](const QString& line) { lines.append(line); };
    try {
        blockingWait(_service.batchProcessFiles(queue, 1, onLog));
        QFAIL("the run completed");
    } catch (const PdfError& e) {
        QCOMPARE(e.path(), queue[2]->path());
        QVERIFY2(e.cause().contains(QStringLiteral("too large to render")), qPrintable(e.text()));
    }
    // Nothing after the failure: S3 is not logged, and nothing is logged about the failure.
    QCOMPARE(lines, (QStringList{"直通: L1.pdf", "缓冲: S1.pdf (等待配对)", "拼版: S1.pdf + S2.pdf"}));
}

void TestImposition::laterFilesFinishingFirstChangeNothing() {
    // D.pdf is slow to open (1024 nested page-tree nodes) and small: the files after it are measured and
    // rendered by the other worker while the run waits for it.
    writeFile(QStringLiteral("in/sub/D.pdf"), deepPageTreePdf(1024));
    _nameBySize.insert(sizeKey(600, 800), QStringLiteral("D.pdf"));
    QList<QueuedFilePtr> queue{makeQueuedFile(QStringLiteral("in/sub/D.pdf"))};
    queue += makeFiles({"L1.pdf:600x800", "S1.pdf:302x400", "L2.pdf:602x800"});

    PdfWorkerPool pool({}, 2);
    const PdfProcessingService service(pool, PdfSheetWriter::IdMode::Static);
    QStringList lines;
    const LogCallback onLog = [&](const QString& line) { lines.append(line); };
    const QList<QByteArray> result = blockingWait(service.batchProcessFiles(queue, 5, onLog));
    QCOMPARE(lines,
             (QStringList{"缓冲: D.pdf (等待配对)", "直通: L1.pdf", "拼版: D.pdf + S1.pdf", "直通: L2.pdf"}));
    QCOMPARE(result.size(), 1);
    QStringList sheets;
    for (const ReadPage& page : readBatch(result[0]).pages) {
        QStringList names;
        for (const PlacedImage& image : page.images)
            names.append(_nameBySize.value(sizeKey(image.pixelWidth, image.pixelHeight)));
        sheets.append(names.join(QLatin1Char('/')));
    }
    QCOMPARE(sheets, (QStringList{"L1.pdf", "D.pdf/S1.pdf", "L2.pdf"}));
    // The same bytes as with one worker, one file after another.
    PdfWorkerPool single({}, 1);
    QCOMPARE(
        blockingWait(
            PdfProcessingService(single, PdfSheetWriter::IdMode::Static).batchProcessFiles(queue, 5, {})),
        result);
}

void TestImposition::firstFailureInListOrderEndsRun() {
    // H.pdf hangs; X.pdf, after it, fails at once. The run reports H's error and never mentions X.
    writeFile(QStringLiteral("in/sub/H.pdf"), deepPageTreePdf(1025));
    writeFile(QStringLiteral("in/sub/X.pdf"), QByteArray("%PDF-1.4 garbage"));
    QList<QueuedFilePtr> queue = makeFiles({"S1.pdf:300x400"});
    queue += {makeQueuedFile(QStringLiteral("in/sub/H.pdf")), makeQueuedFile(QStringLiteral("in/sub/X.pdf"))};
    queue += makeFiles({"L1.pdf:600x800"});

    PdfWorkerLimits limits;
    limits.timeLimit = std::chrono::milliseconds(1500);
    PdfWorkerPool pool(limits, 2);
    const PdfProcessingService service(pool, PdfSheetWriter::IdMode::Static);
    QStringList lines;
    const LogCallback onLog = [&](const QString& line) { lines.append(line); };
    QString error;
    try {
        blockingWait(service.batchProcessFiles(queue, 5, onLog));
    } catch (...) {
        error = errorText(std::current_exception());
    }
    QCOMPARE(error, QStringLiteral("PdfException: measuring took longer than 1.5 s, path = 'in/sub/H.pdf'"));
    QCOMPARE(lines, QStringList{"缓冲: S1.pdf (等待配对)"});
}

void TestImposition::listChangingLengthEndsRun_data() {
    QTest::addColumn<QString>("changeAt");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QStringList>("log");

    QTest::addRow("file added during the first file")
        << "直通: L1.pdf" << true << QStringList{"直通: L1.pdf"};
    QTest::addRow("file removed during the last file, found at the end")
        << "缓冲: S1.pdf (等待配对)" << false
        << QStringList{"直通: L1.pdf", "直通: L2.pdf", "缓冲: S1.pdf (等待配对)"};
}

void TestImposition::listChangingLengthEndsRun() {
    QFETCH(QString, changeAt);
    QFETCH(bool, append);
    QFETCH(QStringList, log);

    QList<QueuedFilePtr> queue = makeFiles({"L1.pdf:600x800", "L2.pdf:602x800", "S1.pdf:300x400"});
    QStringList lines;
    const LogCallback onLog = [&](const QString& line) {
        lines.append(line);
        if (line == changeAt) {
            if (append)
                queue.append(makeQueuedFile(QStringLiteral("late.pdf")));
            else
                queue.removeFirst();
        }
    };
    try {
        blockingWait(_service.batchProcessFiles(queue, 5, onLog));
        QFAIL("the run completed");
    } catch (const MessageError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Concurrent modification")), qPrintable(e.text()));
    }
    // The lone sheet of S1 is never made: no finishing line.
    QCOMPARE(lines, log);
}

void TestImposition::writesPdfCoordinatesAndNoProperties() {
    // 24 x 14 cm over 300 x 400 pt, then an A4 page alone.
    const QList<QueuedFilePtr> queue =
        makeFiles({"wide.pdf:680.31496062992125x396.85039370078738", "tall.pdf:300x400",
                   "a4.pdf:595.275590551181x841.8897637795275"});
    const QList<QByteArray> result = blockingWait(_service.batchProcessFiles(queue, 5, {}));
    QCOMPARE(result.size(), 1);
    const ReadBatch batch = readBatch(result[0]);
    QCOMPARE(batch.pages.size(), 2);

    const PlacedImage& wide = batch.pages[0].images[0];
    QCOMPARE(sizeKey(wide.pixelWidth, wide.pixelHeight), QStringLiteral("1360x793"));
    const double wideHeight = a4::width * 793 / 1360; // about 347 pt
    QVERIFY(near(wide.pdfLeft, 0) && near(wide.pdfBottom, a4::height - wideHeight));
    QVERIFY(near(wide.box.width, a4::width) && near(wide.box.height, wideHeight));

    const PlacedImage& tall = batch.pages[0].images[1];
    QCOMPARE(sizeKey(tall.pixelWidth, tall.pixelHeight), QStringLiteral("600x800"));
    // Left edge of the bottom half, full half height, about 316 pt wide; PDF origin bottom-left.
    QVERIFY(near(tall.pdfLeft, 0) && near(tall.pdfBottom, 0));
    QVERIFY(near(tall.box.width, a4::halfHeight * 600 / 800) && near(tall.box.height, a4::halfHeight));

    const PlacedImage& page = batch.pages[1].images[0];
    QCOMPARE(sizeKey(page.pixelWidth, page.pixelHeight), QStringLiteral("1190x1683"));
    QVERIFY(near(page.box.width, a4::width));
    QVERIFY(qAbs(page.box.height - a4::height) < 0.5);

    QVERIFY(!batch.hasInfo);
    // Static identifiers: the same input gives the same bytes.
    QCOMPARE(blockingWait(_service.batchProcessFiles(queue, 5, {})), result);
}

void TestImposition::renderedSheetShowsStampAndBlankHalf() {
    writeFile(QStringLiteral("stamped.pdf"), makePdf({{400, 300, true}}));
    const QList<QueuedFilePtr> queue{makeQueuedFile(QStringLiteral("stamped.pdf"))};
    const QList<QByteArray> result = blockingWait(_service.batchProcessFiles(queue, 5, {}));
    QCOMPARE(result.size(), 1);

    writeFile(QStringLiteral("sheet.pdf"), result[0]);
    // One pixel per point. The 400 x 300 pt page is drawn 595.28 pt wide: scale 1.488.
    const QImage sheet =
        blockingWait(_pool.submit(PdfWorkerRequest::renderAtScale(QStringLiteral("sheet.pdf"), 0, 1,
                                                                  PdfWorkerRequest::Encoding::Pixels)))
            .pixels;
    QCOMPARE(sheet.size(), QSize(595, 841));
    const double scale = a4::width / 400;
    const auto at = [&](double x, double y) { return sheet.pixel(int(x * scale), int(y * scale)); };
    QCOMPARE(qRed(at(10, 10)), 255); // the page's red corner square, top-left of the sheet
    QCOMPARE(qGreen(at(10, 10)), 0);
    QCOMPARE(qGreen(at(200, 150)), 255); // the stamp annotation at the page's centre
    QCOMPARE(qRed(at(200, 150)), 0);
    QCOMPARE(qAlpha(at(300, 250)), 0);          // unpainted parts of the page leave the paper blank
    QCOMPARE(qAlpha(sheet.pixel(300, 700)), 0); // the lone sheet's bottom half is empty
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestImposition test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_imposition.moc"
