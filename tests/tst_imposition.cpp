/*
 * Runs lists of generated PDFs through PdfProcessingService and reads the resulting batches back,
 * to check the log lines, which pages share a sheet, and where each page is drawn. Pages in the
 * output carry no name, so a page is recognised by its size: makeFiles records the 2x pixel size
 * of every page it writes, and nameOf looks that size up again. Pages that a test must tell apart
 * therefore need different sizes. The cases are mostly data tables, each row run in a fresh
 * temporary working directory, and expected sheets are written as text with "/" within a sheet and
 * "|" between sheets.
 */
#include "async/BlockingWait.h"
#include "engine/InvoicePages.h"
#include "imposition/PdfProcessingService.h"
#include "geometry/SheetLayout.h"
#include "protocol/AppError.h"
#include "protocol/MessageError.h"
#include "protocol/PdfError.h"
#include "invoices/ContentHash.h"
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

// The data tables hold these two enums as columns, and addColumn and QFETCH pass their values
// through Qt's meta-type system.
Q_DECLARE_METATYPE(tessavo::SheetMode)
Q_DECLARE_METATYPE(tessavo::MultiPageMode)

namespace {

// One entry of a test's file list after parsing; makeFiles turns it into a PDF on disk.
struct TestFile {
    QString name;
    QList<TestPage> pages;
    bool pagesDiffer = false; // each page has a size of its own, and is told apart by it
};

// "S1.pdf:300x400", "M.pdf:320x400x3" (three pages of one size) or "M.pdf:320x400+700x800" (pages of
// their own sizes).
TestFile parseFile(const QString& description) {
    // The split is at the last colon because a name may hold one itself: "D:\in\S1.pdf:300x400"
    // gives the name "D:\in\S1.pdf".
    const qsizetype colon = description.lastIndexOf(QLatin1Char(':'));
    TestFile file;
    file.name = description.left(colon);
    const QStringList shapes = description.mid(colon + 1).split(QLatin1Char('+'));
    // Only a "+" sets this. "320x400x3" is one shape repeated, so its pages cannot be told apart
    // and share the file's name.
    file.pagesDiffer = shapes.size() > 1;
    for (const QString& shape : shapes) {
        const QStringList numbers = shape.split(QLatin1Char('x'));
        const TestPage page{numbers.at(0).toDouble(), numbers.at(1).toDouble()};
        // The third number is a repeat count: "320x400x3" adds three equal pages, "300x400" adds
        // one.
        file.pages += QList<TestPage>(numbers.size() > 2 ? numbers.at(2).toInt() : 1, page);
    }
    return file;
}

// Takes pixels, not points. Renders are made at two pixels per point, so a 300 x 400 pt page has
// the key "600x800".
QString sizeKey(int w, int h) {
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

// The tolerance is absolute and in points, enough for rounding in the PDF's numbers but not for a
// page fitted to a slightly different size.
bool near(double a, double b) {
    return qAbs(a - b) < 1e-6;
}

bool near(const Box& a, const Box& b) {
    return near(a.left, b.left) && near(a.top, b.top) && near(a.width, b.width) && near(a.height, b.height);
}

// A quarter turn shows in the cm: its first row no longer runs along x.
bool isTurned(const PlacedImage& placed) {
    // The length is tested first, so a placement without a full six-number matrix counts as not
    // turned and the index stays in range.
    return placed.matrix.size() == 6 && placed.matrix[1] != 0;
}

SheetOptions sheetOptions(SheetMode mode, bool turn, bool cutLines, MultiPageMode multiPage) {
    SheetOptions options;
    options.mode = mode;
    options.turnPages = turn;
    options.cutLines = cutLines;
    options.multiPage = multiPage;
    return options;
}

} // namespace

// Qt Test calls the private slots by itself: init and cleanup run around every data row, and a
// slot ending in _data fills the table for the slot of the same name. The members below are thus
// shared by the helpers of one row, and init resets those that describe files.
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
    void vectorRunMatchesRaster_data();
    void vectorRunMatchesRaster();
    void multiPageFiles_data();
    void multiPageFiles();
    void pageQpdfRefusesIsPlacedAsItsRender_data();
    void pageQpdfRefusesIsPlacedAsItsRender();
    void fileChangedAfterIntakeIsAskedAbout_data();
    void fileChangedAfterIntakeIsAskedAbout();

private:
    // Writes the files under the working directory; `flat` names them without any "/".
    QList<QueuedFilePtr> makeFiles(const QStringList& descriptions, bool flat = false);
    // The name of the file (or page) an image or a vector page was made from, told by its size.
    QString nameOf(const PlacedImage& placed) const;
    // The batches as "sheet|sheet", each sheet its pages' names joined by "/".
    QStringList describe(const QList<QByteArray>& batches) const;

    // Held by pointer so that init can make a new directory for each row; resetting it deletes the
    // directory with the files in it.
    std::unique_ptr<QTemporaryDir> _dir;
    // The working directory from before init, which cleanup goes back to.
    QString _previousDir;
    QHash<QString, QString> _nameBySize; // rendered pixel size -> file name
    // Names that have a page small enough for half a sheet. buildsBatches uses it to tell a small
    // page alone on its sheet from a full-size one, since both sheets hold a single image.
    QSet<QString> _smallNames;
    // Must stay declared before _service, which is constructed with it; members are built in this
    // order and destroyed in the reverse one.
    PdfWorkerPool _pool;
    // Static identifiers make the output depend on the input alone, which the tests comparing
    // whole batches byte for byte rely on.
    PdfProcessingService _service{_pool, PdfSheetWriter::IdMode::Static};
};

void TestImposition::init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _previousDir = QDir::currentPath();
    // The tests use relative paths such as "in/sub/S1.pdf", so this is what keeps their files
    // inside the temporary directory.
    QDir::setCurrent(_dir->path());
    // Sizes are reused from row to row under other names, so entries left from an earlier row
    // could give a page the wrong name.
    _nameBySize.clear();
    _smallNames.clear();
}

void TestImposition::cleanup() {
    // The directory is left before it is deleted, because some platforms refuse to remove the
    // current working directory.
    QDir::setCurrent(_previousDir);
    _dir.reset();
}

// Writes a PDF for each description, queues it, and records its page sizes for nameOf. May be
// called several times in one test: the lookup tables grow with each call, and the returned lists
// can be joined in any order.
QList<QueuedFilePtr> TestImposition::makeFiles(const QStringList& descriptions, bool flat) {
    QList<QueuedFilePtr> files;
    for (const QString& description : descriptions) {
        const TestFile file = parseFile(description);
        // The expected log lines hold the bare file name, so the "in/sub/" prefix also checks that
        // directories are cut off at "/". With `flat` the path is the name itself and has no "/"
        // to cut at.
        const QString path = flat ? file.name : QStringLiteral("in/sub/") + file.name;
        writeFile(path, makePdf(file.pages));
        files.append(makeQueuedFile(path));
        for (qsizetype i = 0; i < file.pages.size(); ++i) {
            const TestPage& page = file.pages[i];
            // Pages of different sizes get the page name used in the log, such as "M.pdf 第 2 页"
            // for index 1. Pages of one size share a key, so they can only be given the file's
            // name.
            const QString name =
                file.pagesDiffer ? invoicePageName(file.name, i, file.pages.size()) : file.name;
            // The cast cuts fractions off, as the render does: 680.315 x 396.85 pt becomes 1360 x
            // 793. A size seen before is overwritten, so two files of one size in a test would
            // both be read back under the later name.
            _nameBySize.insert(sizeKey(int(page.width * 2), int(page.height * 2)), name);
            // One side of at most 500 pt is enough: 800x500 is small, 501x501 is not.
            if (page.width <= 500 || page.height <= 500)
                _smallNames.insert(name);
        }
    }
    return files;
}

// A rendered page is looked up by its pixel size, a vector page by its form's box converted to the
// same key. A size that was never recorded gives an empty name, which then shows as a gap in the
// described sheets.
QString TestImposition::nameOf(const PlacedImage& placed) const {
    if (!placed.form)
        return _nameBySize.value(sizeKey(placed.pixelWidth, placed.pixelHeight));
    // A vector page's form shows its page's visible area, [0 0 width height] for the pages made here.
    const double width = placed.formBBox.at(2) - placed.formBBox.at(0);
    const double height = placed.formBBox.at(3) - placed.formBBox.at(1);
    // Doubled and cut exactly as in makeFiles; rounding instead would turn 226.77 pt into 454 and
    // miss the recorded 453.
    return _nameBySize.value(sizeKey(int(width * 2), int(height * 2)));
}

// Names appear in the order the pages are drawn on the sheet, so "S1.pdf/S2.pdf" and
// "S2.pdf/S1.pdf" are different results.
QStringList TestImposition::describe(const QList<QByteArray>& batches) const {
    QStringList described;
    for (const QByteArray& bytes : batches) {
        QStringList sheets;
        for (const ReadPage& page : readBatch(bytes).pages) {
            QStringList names;
            for (const PlacedImage& placed : page.images)
                names.append(nameOf(placed));
            sheets.append(names.join(QLatin1Char('/')));
        }
        described.append(sheets.join(QLatin1Char('|')));
    }
    return described;
}

void TestImposition::buildsBatches_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("flat");
    // The prefixes of the expected lines: 缓冲 a small page waits for a partner, 直通 a large page
    // goes straight to a sheet, 拼版 two small pages share one, 跳过 a multi-page file is skipped, 收尾
    // the page still waiting at the end gets a sheet of its own.
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("batches"); // sheets split by "|", images of a sheet by "/"

    // With two sheets to a batch: S1 waits, L1 is the first sheet, S2 joins S1 on the second and
    // the batch is full. M has three pages and is skipped, L2 opens the next batch, and S3, left
    // without a partner, closes it. L1 comes before S1 because a pair takes its place when it is
    // completed.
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
    // The boundary of 500 pt belongs to the small class: a.pdf is small by its width and c.pdf by
    // its height, while b.pdf at 501x800 and d.pdf at 501x501 are large.
    QTest::addRow("size classes, height tested first")
        << QStringList{"a.pdf:500x800", "b.pdf:501x800", "c.pdf:800x500", "d.pdf:501x501"} << qint64(10)
        << false << QStringList{"缓冲: a.pdf (等待配对)", "直通: b.pdf", "拼版: a.pdf + c.pdf", "直通: d.pdf"}
        << QStringList{"b.pdf|a.pdf/c.pdf|d.pdf"};
    // The last sheet fills the batch exactly, so no empty second batch may follow.
    QTest::addRow("exactly the limit: one batch")
        << QStringList{"L1.pdf:600x800", "L2.pdf:602x800", "L3.pdf:604x800"} << qint64(3) << false
        << QStringList{"直通: L1.pdf", "直通: L2.pdf", "直通: L3.pdf"} << QStringList{"L1.pdf|L2.pdf|L3.pdf"};
    // Five files make four sheets, since S1 and S2 share one. The limit counts sheets, not files,
    // so this gives two full batches and no third.
    QTest::addRow("twice the limit plus one")
        << QStringList{"L1.pdf:600x800", "S1.pdf:300x400", "S2.pdf:302x400", "L2.pdf:602x800",
                       "L3.pdf:604x800"}
        << qint64(2) << false
        << QStringList{"直通: L1.pdf", "缓冲: S1.pdf (等待配对)", "拼版: S1.pdf + S2.pdf", "直通: L2.pdf",
                       "直通: L3.pdf"}
        << QStringList{"L1.pdf|S1.pdf/S2.pdf", "L2.pdf|L3.pdf"};
    // Without pairs five files are five sheets: two full batches, then one with the sheet left
    // over.
    QTest::addRow("2N+1 sheets with N=2")
        << QStringList{"L1.pdf:600x800", "L2.pdf:602x800", "L3.pdf:604x800", "L4.pdf:606x800",
                       "L5.pdf:608x800"}
        << qint64(2) << false
        << QStringList{"直通: L1.pdf", "直通: L2.pdf", "直通: L3.pdf", "直通: L4.pdf", "直通: L5.pdf"}
        << QStringList{"L1.pdf|L2.pdf", "L3.pdf|L4.pdf", "L5.pdf"};
    // L1 fills its batch while S1 is waiting. S1 must be carried over and paired in the next
    // batch, not forced out with the full one.
    QTest::addRow("waiting small invoice crosses a full batch")
        << QStringList{"S1.pdf:300x400", "L1.pdf:600x800", "S2.pdf:302x400"} << qint64(1) << false
        << QStringList{"缓冲: S1.pdf (等待配对)", "直通: L1.pdf", "拼版: S1.pdf + S2.pdf"}
        << QStringList{"L1.pdf", "S1.pdf/S2.pdf"};
    QTest::addRow("waiting small invoice ends alone after a full batch")
        << QStringList{"S1.pdf:300x400", "L1.pdf:600x800"} << qint64(1) << false
        << QStringList{"缓冲: S1.pdf (等待配对)", "直通: L1.pdf", "收尾: S1.pdf (单独成页)"}
        << QStringList{"L1.pdf", "S1.pdf"};
    // A skipped file does not disturb the waiting page: S1 keeps waiting across M and is paired
    // with S2.
    QTest::addRow("multi-page file between two small ones")
        << QStringList{"S1.pdf:300x400", "M.pdf:320x400x2", "S2.pdf:302x400"} << qint64(5) << false
        << QStringList{"缓冲: S1.pdf (等待配对)", "跳过: M.pdf (页数: 2, 非发票文件)",
                       "拼版: S1.pdf + S2.pdf"}
        << QStringList{"S1.pdf/S2.pdf"};
    // A backslash is not taken as a separator, so the log shows the whole path.
    QTest::addRow("names without a slash are shown whole")
        << QStringList{"D:\\in\\S1.pdf:300x400", "D:\\in\\L1.pdf:600x800"} << qint64(5) << true
        << QStringList{"缓冲: D:\\in\\S1.pdf (等待配对)", "直通: D:\\in\\L1.pdf",
                       "收尾: D:\\in\\S1.pdf (单独成页)"}
        << QStringList{"D:\\in\\L1.pdf|D:\\in\\S1.pdf"};
    QTest::addRow("empty list") << QStringList{} << qint64(5) << false << QStringList{} << QStringList{};
    // Where everything is skipped the result is no batch at all, not a batch without sheets.
    QTest::addRow("only multi-page files")
        << QStringList{"M1.pdf:300x400x2", "M2.pdf:600x800x4"} << qint64(5) << false
        << QStringList{"跳过: M1.pdf (页数: 2, 非发票文件)", "跳过: M2.pdf (页数: 4, 非发票文件)"}
        << QStringList{};
    // A limit of 0 behaves as 1, so each sheet is a batch of its own.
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
    // Captures `lines` by reference, which holds because blockingWait returns before the list goes
    // out of scope.
    const LogCallback onLog = [&lines](const QString& line) { lines.append(line); };
    const QList<QByteArray> result = blockingWait(_service.batchProcessFiles(queue, limit, onLog));
    QCOMPARE(lines, log);

    QStringList described;
    for (const QByteArray& bytes : result) {
        const ReadBatch batch = readBatch(bytes);
        QVERIFY(!batch.hasInfo);
        // The same lower bound of one as in the "limit below one" row.
        QVERIFY(batch.pages.size() <= qMax<qint64>(limit, 1));
        QStringList sheets;
        for (const ReadPage& page : batch.pages) {
            QVERIFY(near(page.width, a4::width) && near(page.height, a4::height));
            QStringList names;
            for (const PlacedImage& image : page.images) {
                // This call passes no sheet options and the pages come back as images, so the
                // pixel size alone identifies them. The check after it reports a size no file was
                // made with, instead of letting an empty name through.
                const QString name = _nameBySize.value(sizeKey(image.pixelWidth, image.pixelHeight));
                QVERIFY2(!name.isEmpty(), qPrintable(sizeKey(image.pixelWidth, image.pixelHeight)));
                names.append(name);
                QVERIFY(image.flate);
                QVERIFY(image.softMask);
            }
            // Each image sits fitted, top-left aligned, in the box its sheet layout gives it.
            QVERIFY(!names.isEmpty());
            // The layout is worked out from the result: two images are a pair, a single small page
            // is a lone sheet, and anything else fills the sheet.
            const SheetLayout layout = names.size() == 2                ? SheetLayout::Pair
                                       : _smallNames.contains(names[0]) ? SheetLayout::Lone
                                                                        : SheetLayout::Full;
            const QList<Box> boxes = sheetBoxes(layout);
            QCOMPARE(page.images.size(), boxes.size());
            for (qsizetype i = 0; i < boxes.size(); ++i) {
                const PlacedImage& image = page.images[i];
                // Images and boxes are matched by index, so this also checks that the first page
                // of a pair is in the first box. The fit uses the pixel size, the shape that was
                // really rendered.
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

// The pair's line is among the expected ones although the pair is never finished: pairing follows
// from the measured sizes and is logged before the failed render of S2 ends the run.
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
        // The error must name the file that failed, S2, and not S1, which shares the sheet with
        // it.
        QCOMPARE(e.path(), queue[2]->path());
        QVERIFY2(e.detail().contains(QStringLiteral("too large to render")), qPrintable(e.text()));
        QCOMPARE(e.cause(), PdfCause::PageTooLarge);
    }
    // Nothing after the failure: S3 is not logged, and nothing is logged about the failure.
    QCOMPARE(lines, (QStringList{"直通: L1.pdf", "缓冲: S1.pdf (等待配对)", "拼版: S1.pdf + S2.pdf"}));
}

void TestImposition::laterFilesFinishingFirstChangeNothing() {
    // D.pdf is slow to open (1024 nested page-tree nodes) and small: the files after it are measured and
    // rendered by the other worker while the run waits for it.
    writeFile(QStringLiteral("in/sub/D.pdf"), deepPageTreePdf(1024));
    // D.pdf does not come from makeFiles, so its 300 x 400 pt page is entered by hand. S1 is 302
    // pt wide here to keep its key different.
    _nameBySize.insert(sizeKey(600, 800), QStringLiteral("D.pdf"));
    QList<QueuedFilePtr> queue{makeQueuedFile(QStringLiteral("in/sub/D.pdf"))};
    queue += makeFiles({"L1.pdf:600x800", "S1.pdf:302x400", "L2.pdf:602x800"});

    // Two workers are the point of the test: one is held by D.pdf while the other runs ahead with
    // the files behind it.
    PdfWorkerPool pool({}, 2);
    const PdfProcessingService service(pool, PdfSheetWriter::IdMode::Static);
    QStringList lines;
    const LogCallback onLog = [&](const QString& line) { lines.append(line); };
    const QList<QByteArray> result = blockingWait(service.batchProcessFiles(queue, 5, onLog));
    // The lines follow the list, not the order in which the workers finish: D.pdf is logged first
    // although it takes longest.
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
    // The same queue objects go through a second run, so the first one must not have changed what
    // a run reads from them.
    QCOMPARE(
        blockingWait(
            PdfProcessingService(single, PdfSheetWriter::IdMode::Static).batchProcessFiles(queue, 5, {})),
        result);
}

void TestImposition::firstFailureInListOrderEndsRun() {
    // H.pdf hangs; X.pdf, after it, fails at once. The run reports H's error and never mentions X.
    writeFile(QStringLiteral("in/sub/H.pdf"), deepPageTreePdf(1025));
    // Starts like a PDF but has no objects behind the header, so it fails without the wait that
    // H.pdf causes.
    writeFile(QStringLiteral("in/sub/X.pdf"), QByteArray("%PDF-1.4 garbage"));
    QList<QueuedFilePtr> queue = makeFiles({"S1.pdf:300x400"});
    queue += {makeQueuedFile(QStringLiteral("in/sub/H.pdf")), makeQueuedFile(QStringLiteral("in/sub/X.pdf"))};
    queue += makeFiles({"L1.pdf:600x800"});

    PdfWorkerLimits limits;
    // Bounds how long H.pdf can hold its worker, and is the "1.5 s" in the message expected below;
    // the two must be changed together.
    limits.timeLimit = std::chrono::milliseconds(1500);
    // With a second worker X.pdf can fail while H.pdf is still being measured. One worker would
    // reach H first anyway and prove nothing about the order.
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
    // S1 was waiting when the run ended. It gets no finishing line, and L1 after the failed files
    // is not logged either.
    QCOMPARE(lines, QStringList{"缓冲: S1.pdf (等待配对)"});
}

// `changeAt` is the exact log line at which the callback alters the list, which fixes the moment
// of the change without any timing.
void TestImposition::listChangingLengthEndsRun_data() {
    QTest::addColumn<QString>("changeAt");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QStringList>("log");

    // The change is noticed before the second file is logged, so L2 does not appear.
    QTest::addRow("file added during the first file")
        << "直通: L1.pdf" << true << QStringList{"直通: L1.pdf"};
    // All three files have been logged by then, so the change can be found only after the loop,
    // before S1 would be given its lone sheet.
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
    // Alters the caller's own list while the run is going on. A run that worked on a copy taken at
    // the start would not notice, and the test would end at QFAIL.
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
    // 680.31 x 396.85 pt doubles to 1360.63 x 793.70, and the render keeps the whole pixels.
    QCOMPARE(sizeKey(wide.pixelWidth, wide.pixelHeight), QStringLiteral("1360x793"));
    // Width is the limit here: the full sheet width at the image's ratio needs about 347 pt of the
    // half sheet's 421.
    const double wideHeight = a4::width * 793 / 1360; // about 347 pt
    // PDF coordinates count up from the bottom edge, so an image touching the top of the sheet has
    // its lower edge at the sheet height less its own.
    QVERIFY(near(wide.pdfLeft, 0) && near(wide.pdfBottom, a4::height - wideHeight));
    QVERIFY(near(wide.box.width, a4::width) && near(wide.box.height, wideHeight));

    const PlacedImage& tall = batch.pages[0].images[1];
    QCOMPARE(sizeKey(tall.pixelWidth, tall.pixelHeight), QStringLiteral("600x800"));
    // Left edge of the bottom half, full half height, about 316 pt wide; PDF origin bottom-left.
    QVERIFY(near(tall.pdfLeft, 0) && near(tall.pdfBottom, 0));
    // Height is the limit for this one: 421 pt at a ratio of 600 to 800 is about 316 pt wide,
    // which leaves the right part of the half empty.
    QVERIFY(near(tall.box.width, a4::halfHeight * 600 / 800) && near(tall.box.height, a4::halfHeight));

    const PlacedImage& page = batch.pages[1].images[0];
    // 595.28 x 841.89 pt doubles to 1190.55 x 1683.78, cut to whole pixels. Both sides are above
    // 500 pt, so the page gets a sheet to itself.
    QCOMPARE(sizeKey(page.pixelWidth, page.pixelHeight), QStringLiteral("1190x1683"));
    QVERIFY(near(page.box.width, a4::width));
    QVERIFY(qAbs(page.box.height - a4::height) < 0.5);

    QVERIFY(!batch.hasInfo);
    // Static identifiers: the same input gives the same bytes.
    QCOMPARE(blockingWait(_service.batchProcessFiles(queue, 5, {})), result);
}

void TestImposition::renderedSheetShowsStampAndBlankHalf() {
    // Made directly because the text form used by makeFiles has no way to ask for the stamp.
    writeFile(QStringLiteral("stamped.pdf"), makePdf({{400, 300, true}}));
    const QList<QueuedFilePtr> queue{makeQueuedFile(QStringLiteral("stamped.pdf"))};
    const QList<QByteArray> result = blockingWait(_service.batchProcessFiles(queue, 5, {}));
    QCOMPARE(result.size(), 1);

    // The finished batch is itself a PDF, so it is saved and rendered by the same pool to look at
    // its actual pixels.
    writeFile(QStringLiteral("sheet.pdf"), result[0]);
    // One pixel per point. The 400 x 300 pt page is drawn 595.28 pt wide: scale 1.488.
    const QImage sheet =
        blockingWait(_pool.submit(PdfWorkerRequest::renderAtScale(QStringLiteral("sheet.pdf"), 0, 1,
                                                                  PdfWorkerRequest::Encoding::Pixels)))
            .pixels;
    // The sheet's 595.28 x 841.89 pt, cut to whole pixels.
    QCOMPARE(sheet.size(), QSize(595, 841));
    const double scale = a4::width / 400;
    // Takes a point on the source page and gives its colour on the sheet. Scaling is enough,
    // without an offset, because the page starts at the sheet's top-left corner: (200, 150) is
    // read at pixel (297, 223).
    const auto at = [&](double x, double y) { return sheet.pixel(int(x * scale), int(y * scale)); };
    QCOMPARE(qRed(at(10, 10)), 255); // the page's red corner square, top-left of the sheet
    QCOMPARE(qGreen(at(10, 10)), 0);
    QCOMPARE(qGreen(at(200, 150)), 255); // the stamp annotation at the page's centre
    QCOMPARE(qRed(at(200, 150)), 0);
    QCOMPARE(qAlpha(at(300, 250)), 0);          // unpainted parts of the page leave the paper blank
    // The page is drawn 300 x 1.488, about 446 pixels high, so row 700 is well below its lower
    // edge.
    QCOMPARE(qAlpha(sheet.pixel(300, 700)), 0); // the lone sheet's bottom half is empty
}

void TestImposition::vectorRunMatchesRaster_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("turn");
    QTest::addColumn<bool>("cutLines");
    QTest::addColumn<MultiPageMode>("multiPage");

    const QStringList workedExample{"S1.pdf:300x400",  "L1.pdf:600x800", "S2.pdf:302x400",
                                    "M.pdf:320x400x3", "L2.pdf:610x800", "S3.pdf:304x400"};
    QTest::addRow("worked example") << workedExample << false << false << MultiPageMode::Skip;
    QTest::addRow("worked example, cut lines") << workedExample << false << true << MultiPageMode::Skip;
    // Receipts turn in their halves, a landscape A4 invoice on its full sheet, a wide invoice stays.
    QTest::addRow("receipts and landscape A4, turned")
        << QStringList{"R1.pdf:226.77x708.66", "A.pdf:841.89x595.28", "W.pdf:680.315x396.85",
                       "R2.pdf:228x708.66", "R3.pdf:230x708.66"}
        << true << true << MultiPageMode::Skip;
    // The three pages differ in size so that nameOf can tell them apart. Pages 1 and 3 are small
    // and pair with S1 and S2, page 2 is large.
    QTest::addRow("each page of a multi-page file")
        << QStringList{"S1.pdf:300x400", "M.pdf:320x400+700x800+330x400", "S2.pdf:302x400"} << false << true
        << MultiPageMode::EachPageAnInvoice;
}

// Runs the same queue once as images and once as vector forms and requires the same log, the same
// batches and the same boxes. The raster run serves as the reference, so the table needs no
// expected results.
void TestImposition::vectorRunMatchesRaster() {
    QFETCH(QStringList, files);
    QFETCH(bool, turn);
    QFETCH(bool, cutLines);
    QFETCH(MultiPageMode, multiPage);

    const QList<QueuedFilePtr> queue = makeFiles(files);
    // Only the service, the mode and the place for the log lines vary between runs. A null `lines`
    // drops the log.
    const auto run = [&](const PdfProcessingService& service, SheetMode mode, QStringList* lines) {
        const LogCallback onLog = [lines](const QString& line) {
            if (lines)
                lines->append(line);
        };
        return blockingWait(
            service.batchProcessFiles(queue, 2, onLog, sheetOptions(mode, turn, cutLines, multiPage)));
    };
    QStringList rasterLines;
    QStringList vectorLines;
    const QList<QByteArray> raster = run(_service, SheetMode::Raster, &rasterLines);
    const QList<QByteArray> vector = run(_service, SheetMode::Vector, &vectorLines);
    QCOMPARE(vectorLines, rasterLines);
    QCOMPARE(describe(vector), describe(raster));
    // Two empty results would also be equal, so this makes sure that pages were placed and
    // recognised.
    QVERIFY(!describe(vector).join(QString()).isEmpty());

    int turned = 0;
    for (qsizetype b = 0; b < raster.size(); ++b) {
        const ReadBatch rasterBatch = readBatch(raster[b]);
        const ReadBatch vectorBatch = readBatch(vector[b]);
        QCOMPARE(vectorBatch.pages.size(), rasterBatch.pages.size());
        for (qsizetype p = 0; p < rasterBatch.pages.size(); ++p) {
            const ReadPage& images = rasterBatch.pages[p];
            const ReadPage& forms = vectorBatch.pages[p];
            QCOMPARE(forms.images.size(), images.images.size());
            for (qsizetype i = 0; i < images.images.size(); ++i) {
                QVERIFY(forms.images[i].form && !images.images[i].form);
                // This holds only if the vector run also fits the page by its whole-pixel size.
                // The 680.315 x 396.85 pt page is 347.10 pt high on the sheet when fitted as 1360
                // x 793, but 347.24 pt by its exact size, far outside the tolerance.
                QVERIFY2(near(forms.images[i].box, images.images[i].box),
                         qPrintable(nameOf(images.images[i])));
                QCOMPARE(isTurned(forms.images[i]), isTurned(images.images[i]));
                turned += isTurned(forms.images[i]) ? 1 : 0;
            }
            // The cut line runs across pair sheets only.
            const bool pair = images.images.size() == 2;
            // "[3 3] 0 d" is the PDF operator that sets a dash of 3 on, 3 off; its presence in the
            // page content is taken as the sign of a cut line.
            QCOMPARE(forms.content.contains("[3 3] 0 d"), cutLines && pair);
            QCOMPARE(images.content.contains("[3 3] 0 d"), cutLines && pair);
        }
    }
    // Turning must show up in the rows that ask for it and nowhere else. Without this, a run that
    // never turned anything would pass, since both modes would agree.
    QCOMPARE(turned > 0, turn);

    // One worker, one file after another, gives the same bytes: the results are taken in list order.
    PdfWorkerPool single({}, 1);
    const PdfProcessingService oneByOne(single, PdfSheetWriter::IdMode::Static);
    // `vector` was made with the shared pool, so equal bytes mean the number of workers has no
    // influence on the output.
    QCOMPARE(run(oneByOne, SheetMode::Vector, nullptr), vector);
}

void TestImposition::multiPageFiles_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<MultiPageMode>("multiPage");
    QTest::addColumn<SheetMode>("mode");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("batches");

    // Pages 1 and 3 of M and page 2 of E are small, the others of the two files large. Taken page
    // by page the list gives six sheets, which the limit of 2 in the test divides into three
    // batches.
    const QStringList mixed{"S1.pdf:300x400", "M.pdf:320x400+700x800+330x400", "S2.pdf:302x400",
                            "L.pdf:600x800", "E.pdf:620x800+340x400"};
    // Both modes get the same expected log and batches: the mode changes how a page is drawn, not
    // where it goes.
    for (const SheetMode mode : {SheetMode::Raster, SheetMode::Vector}) {
        const char* modeName = mode == SheetMode::Vector ? "vector" : "raster";
        // In this mode the multi-page files count as absent, so S1 is still waiting when S2
        // arrives.
        QTest::addRow("skipped, %s", modeName)
            << mixed << MultiPageMode::Skip << mode
            << QStringList{"缓冲: S1.pdf (等待配对)", "跳过: M.pdf (页数: 3, 非发票文件)",
                           "拼版: S1.pdf + S2.pdf", "直通: L.pdf", "跳过: E.pdf (页数: 2, 非发票文件)"}
            << QStringList{"S1.pdf/S2.pdf|L.pdf"};
        // The pages pair with the files around them and with each other, a large one goes alone.
        QTest::addRow("each page an invoice, %s", modeName)
            << mixed << MultiPageMode::EachPageAnInvoice << mode
            << QStringList{"缓冲: S1.pdf (等待配对)",       "拼版: S1.pdf + M.pdf 第 1 页",
                           "直通: M.pdf 第 2 页",           "缓冲: M.pdf 第 3 页 (等待配对)",
                           "拼版: M.pdf 第 3 页 + S2.pdf",  "直通: L.pdf",
                           "直通: E.pdf 第 1 页",           "缓冲: E.pdf 第 2 页 (等待配对)",
                           "收尾: E.pdf 第 2 页 (单独成页)"}
            << QStringList{"S1.pdf/M.pdf 第 1 页|M.pdf 第 2 页", "M.pdf 第 3 页/S2.pdf|L.pdf",
                           "E.pdf 第 1 页|E.pdf 第 2 页"};
        // A VAT invoice (half a sheet) and its goods list (A4): the list never goes ahead of the invoice
        // it belongs to, and no other file's sheet comes between them.
        QTest::addRow("invoice and its goods list, %s", modeName)
            << QStringList{"V.pdf:680x397+595x842", "L.pdf:600x800", "S2.pdf:302x400"}
            << MultiPageMode::EachPageAnInvoice << mode << QStringList{"缓冲: V.pdf 第 1 页 (等待配对)",
                                                                       "收尾: V.pdf 第 1 页 (单独成页)",
                                                                       "直通: V.pdf 第 2 页",
                                                                       "直通: L.pdf",
                                                                       "缓冲: S2.pdf (等待配对)",
                                                                       "收尾: S2.pdf (单独成页)"}
            << QStringList{"V.pdf 第 1 页|V.pdf 第 2 页", "L.pdf|S2.pdf"};
        // The file's last page waits for a partner: a large file after it does not pass it.
        QTest::addRow("last page waiting, a large file next, %s", modeName)
            << QStringList{"S1.pdf:300x400", "M.pdf:320x400+330x400", "L.pdf:600x800"}
            << MultiPageMode::EachPageAnInvoice << mode
            << QStringList{"缓冲: S1.pdf (等待配对)", "拼版: S1.pdf + M.pdf 第 1 页",
                           "缓冲: M.pdf 第 2 页 (等待配对)", "收尾: M.pdf 第 2 页 (单独成页)", "直通: L.pdf"}
            << QStringList{"S1.pdf/M.pdf 第 1 页|M.pdf 第 2 页", "L.pdf"};
    }
}

void TestImposition::multiPageFiles() {
    QFETCH(QStringList, files);
    QFETCH(MultiPageMode, multiPage);
    QFETCH(SheetMode, mode);
    QFETCH(QStringList, log);
    QFETCH(QStringList, batches);

    const QList<QueuedFilePtr> queue = makeFiles(files);
    QStringList lines;
    const LogCallback onLog = [&lines](const QString& line) { lines.append(line); };
    const QList<QByteArray> result = blockingWait(
        _service.batchProcessFiles(queue, 2, onLog, sheetOptions(mode, false, false, multiPage)));
    QCOMPARE(lines, log);
    QCOMPARE(describe(result), batches);
    // No page in these lists needs the bitmap fallback, so every placement must be of the kind the
    // mode asks for.
    for (const QByteArray& bytes : result)
        for (const ReadPage& page : readBatch(bytes).pages)
            for (const PlacedImage& placed : page.images)
                QCOMPARE(placed.form, mode == SheetMode::Vector);
}

void TestImposition::pageQpdfRefusesIsPlacedAsItsRender_data() {
    QTest::addColumn<QStringList>("order"); // "R" the refused file, others from makeFiles
    QTest::addColumn<QStringList>("log");

    // Logged after the line that places R.pdf in each row: the vector read fails when the sheet is
    // made, by which time the place of the page is settled.
    const QString fallback =
        QStringLiteral("改用位图: R.pdf (矢量读取失败: qpdf finds no page 1: the document has 0 pages)");
    QTest::addRow("second of a pair")
        << QStringList{"S1.pdf:302x400", "R"}
        << QStringList{"缓冲: S1.pdf (等待配对)", "拼版: S1.pdf + R.pdf", fallback};
    // R.pdf waits while L passes it, so the fallback must also work for a page that was put aside
    // earlier.
    QTest::addRow("waiting, then first of a pair")
        << QStringList{"R", "L.pdf:600x800", "S1.pdf:302x400"}
        << QStringList{"缓冲: R.pdf (等待配对)", "直通: L.pdf", "拼版: R.pdf + S1.pdf", fallback};
    QTest::addRow("alone at the end")
        << QStringList{"R"} << QStringList{"缓冲: R.pdf (等待配对)", "收尾: R.pdf (单独成页)", fallback};
}

void TestImposition::pageQpdfRefusesIsPlacedAsItsRender() {
    QFETCH(QStringList, order);
    QFETCH(QStringList, log);

    // PDFium shows the 300 x 400 pt page of R.pdf; qpdf finds none.
    writeFile(QStringLiteral("in/R.pdf"), pageTreeWithoutArray());
    // R.pdf is not made by makeFiles either. Its fallback is a 2x render, so the key is 600x800,
    // and S1 is 302 pt wide in the rows to stay apart from it.
    _nameBySize.insert(sizeKey(600, 800), QStringLiteral("R.pdf"));
    QList<QueuedFilePtr> queue;
    for (const QString& entry : order)
        queue += entry == QLatin1String("R")
                     ? QList<QueuedFilePtr>{makeQueuedFile(QStringLiteral("in/R.pdf"))}
                     : makeFiles({entry});

    QStringList lines;
    const LogCallback onLog = [&lines](const QString& line) { lines.append(line); };
    // At most three files with a limit of 5 always fit one batch, which is why only the first
    // batch is compared below.
    const auto run = [&](SheetMode mode, const LogCallback& onLine) {
        return blockingWait(_service.batchProcessFiles(
            queue, 5, onLine, sheetOptions(mode, false, false, MultiPageMode::Skip)));
    };
    const QList<QByteArray> vector = run(SheetMode::Vector, onLog);
    QCOMPARE(lines, log);
    // An empty callback, so that the lines of this run do not mix with those of the vector run,
    // already compared.
    const QList<QByteArray> raster = run(SheetMode::Raster, {});
    // Works on a batch of mixed kinds because nameOf decides for each placement whether to read a
    // form's box or an image's pixels.
    QCOMPARE(describe(vector), describe(raster));

    // R.pdf is its render, in the box and the sheet it has in raster mode; the others stay vectors.
    const QList<ReadPage> vectorSheets = readBatch(vector.at(0)).pages;
    const QList<ReadPage> rasterSheets = readBatch(raster.at(0)).pages;
    for (qsizetype p = 0; p < vectorSheets.size(); ++p) {
        for (qsizetype i = 0; i < vectorSheets[p].images.size(); ++i) {
            const PlacedImage& placed = vectorSheets[p].images[i];
            // Exactly one page may be a bitmap: a run that fell back for the whole sheet or batch
            // would fail here on S1 or L.
            QCOMPARE(placed.form, nameOf(placed) != QLatin1String("R.pdf"));
            QVERIFY(near(placed.box, rasterSheets[p].images[i].box));
            if (!placed.form)
                QCOMPARE(sizeKey(placed.pixelWidth, placed.pixelHeight), QStringLiteral("600x800"));
        }
    }
}

void TestImposition::fileChangedAfterIntakeIsAskedAbout_data() {
    // Kept as an int and cast back to SheetMode where the options are built.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("place");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("sheets");

    // The question about c.pdf comes before any line that places it, because the answer decides
    // whether a.pdf gets a partner.
    const QStringList placed{"缓冲: a.pdf (等待配对)", "文件已变化: c.pdf", "拼版: a.pdf + c.pdf"};
    // Refusing c.pdf drops that file alone: the run goes on, and a.pdf ends on a sheet of its own.
    const QStringList left{"缓冲: a.pdf (等待配对)", "文件已变化: c.pdf", "收尾: a.pdf (单独成页)"};
    QTest::addRow("placed, raster") << int(SheetMode::Raster) << true << placed << QStringList{"a.pdf/c.pdf"};
    QTest::addRow("placed, vector") << int(SheetMode::Vector) << true << placed << QStringList{"a.pdf/c.pdf"};
    QTest::addRow("left out") << int(SheetMode::Raster) << false << left << QStringList{"a.pdf"};
}

void TestImposition::fileChangedAfterIntakeIsAskedAbout() {
    QFETCH(int, mode);
    QFETCH(bool, place);
    QFETCH(QStringList, log);
    QFETCH(QStringList, sheets);

    // The intake read both; then c.pdf was saved over with another invoice of another size.
    QList<QueuedFilePtr> queue;
    for (const QString& name : {QStringLiteral("a.pdf"), QStringLiteral("c.pdf")}) {
        writeFile(name, makePdf({{300, 400}}));
        // The queued file keeps the hash of the bytes as they are now, with an empty invoice
        // number. This is what the run can compare the file with later.
        queue.append(makeQueuedFile(name, {blockingWait(ContentHash::ofFile(name)), QString()}));
    }
    // Only the file on disk changes; the queue entry still has the old hash. The new page is 310
    // pt wide instead of 300, so the sheet shows which version was printed.
    writeFile(QStringLiteral("c.pdf"),
              makeInvoicePdf({310, 400}, QStringLiteral("发票号码: 24312000000012345678")));
    // Taken after the file was overwritten, so it is the hash of the bytes that will be printed.
    const QString printedSha256 = blockingWait(ContentHash::ofFile(QStringLiteral("c.pdf")));
    _nameBySize.insert(sizeKey(600, 800), QStringLiteral("a.pdf"));
    // Had the run placed the old c.pdf, its 600x800 render would be read back as "a.pdf" and the
    // comparison of the sheets would fail.
    _nameBySize.insert(sizeKey(620, 800), QStringLiteral("c.pdf"));

    QStringList lines;
    QList<QueuedFilePtr> askedFiles;
    QList<InvoiceIdentity> asked;
    QList<QByteArray> batches;
    QList<PdfProcessingService::PlacedFile> recorded;
    // Written as a coroutine because the run awaits the answer. A lambda's captures live in the
    // lambda object and not in the coroutine, so it has to exist until the run is over, which
    // blockingWait ensures.
    const PdfProcessingService::ChangedFileCheck onChanged =
        [&](const QueuedFilePtr& file, const InvoiceIdentity& now) -> QCoro::Task<bool> {
        askedFiles.append(file);
        asked.append(now);
        co_return place;
    };
    // This form of the call hands over each batch as it is made, together with the files placed in
    // it, instead of returning a list at the end.
    blockingWait(_service.batchProcessFiles(
        queue, 5, [&](const QString& line) { lines.append(line); },
        [&](const QByteArray& batch, qsizetype, const QList<PdfProcessingService::PlacedFile>& files) {
            batches.append(batch);
            recorded += files;
        },
        SheetOptions{.mode = SheetMode(mode)}, onChanged));

    QCOMPARE(lines, log);
    QCOMPARE(describe(batches), sheets);
    // Asked once, about what would print: the new bytes and the number on them.
    QCOMPARE(askedFiles, QList<QueuedFilePtr>{queue[1]});
    // The comparison before this one leaves the test unless exactly one question was asked, so the
    // index is valid.
    QCOMPARE(asked[0].sha256, printedSha256);
    QCOMPARE(asked[0].invoiceNumber, QStringLiteral("24312000000012345678"));
    // What the history is given is what was printed.
    QCOMPARE(recorded.size(), place ? 2 : 1);
    // a.pdf did not change, so it is recorded with the identity from its intake. For c.pdf the
    // identity worked out during the run must replace the one in the queue.
    QCOMPARE(recorded[0].identity, queue[0]->identity());
    if (place)
        QCOMPARE(recorded[1].identity, asked[0]);
}

int main(int argc, char** argv) {
    // Created before the test object, whose pool and service are built as its members, and
    // destroyed after it.
    QGuiApplication app(argc, argv);
    TestImposition test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_imposition.moc"
