/*
 * Builds sheets from the same source files in two ways, with vector pages and with raster images,
 * and checks that both are placed alike and look right. page() loads a file in one of the two
 * forms, and sheet() puts such pages on a single sheet and returns the saved PDF. The tests then
 * read the placements with readBatch, or render the sheet through PDFium and compare pixels. They
 * cover turned pages, cut lines, text that stays text, and a damaged page that has to fail the
 * save.
 */
#include "VectorPageReader.h"
#include "async/BlockingWait.h"
#include "engine/BatchDocument.h"
#include "imposition/PdfProcessingService.h"
#include "protocol/MessageError.h"
#include "protocol/NativePath.h"
#include "protocol/RenderSize.h"
#include "protocol/VectorPage.h"
#include "support/BatchReader.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>

using namespace tessavo;
using namespace tessavo::testing;

// Registers the types with Qt's meta-type system, so that they can be columns of test data.
Q_DECLARE_METATYPE(tessavo::testing::TestPage)
Q_DECLARE_METATYPE(QList<tessavo::testing::TestPage>)
Q_DECLARE_METATYPE(tessavo::SheetLayout)

namespace {

// Sheets are rendered at two pixels per point, like the pages they are compared with.
constexpr double scale = 2;

// Boxes are compared in points. The default tolerance absorbs rounding in the written numbers, not
// a real shift.
bool near(const Box& a, const Box& b, double tolerance = 1e-6) {
    return qAbs(a.left - b.left) < tolerance && qAbs(a.top - b.top) < tolerance &&
           qAbs(a.width - b.width) < tolerance && qAbs(a.height - b.height) < tolerance;
}

QString describe(const Box& box) {
    return QStringLiteral("%1, %2, %3 x %4").arg(box.left).arg(box.top).arg(box.width).arg(box.height);
}

// A quarter turn shows in the cm: its first row no longer runs along x.
bool isTurned(const PlacedImage& placed) {
    // The size test comes first because the index needs six entries. In [a b c d e f] an upright
    // placement has b = 0, while a quarter turn has its scale there.
    return placed.matrix.size() == 6 && placed.matrix[1] != 0;
}

// Annotations are left out unless asked for, so a flattened stamp and a live one can be told
// apart. The fixed format lets two renders be compared pixel by pixel.
QImage render(QPdfDocument& document, QSize pixels, bool annotations) {
    QPdfDocumentRenderOptions options;
    if (annotations)
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    return document.render(0, pixels, options).convertToFormat(QImage::Format_ARGB32);
}

QImage renderPdf(const QByteArray& bytes, QSize pixels, bool annotations = false) {
    // The document reads from this buffer while it renders, so the buffer is declared first and
    // destroyed last.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return render(document, pixels, annotations);
}

QImage renderSheet(const QByteArray& bytes) {
    // int() drops the fraction of a pixel, so the real scale can be slightly under 2; tests that
    // need it exactly take it from the image size.
    return renderPdf(bytes, QSize(int(a4::width * scale), int(a4::height * scale)));
}

// PDFium leaves blank areas transparent, with colour values of zero. Painted on white, a blank
// area and a white one compare as equal instead of as black against white.
QImage onWhite(const QImage& image) {
    QImage white(image.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter painter(&white);
    painter.drawImage(0, 0, image);
    return white;
}

// The share of 8 x 8 blocks whose average colour differs by more than `tolerance` in some channel: edges
// that fall on other pixels in the two renders differ a little, a wrong picture in whole regions.
double differingShare(const QImage& a, const QImage& b, int tolerance) {
    constexpr int block = 8;
    const QImage x = onWhite(a);
    const QImage y = onWhite(b);
    // Whole blocks in the area that both images share; a remainder of up to 7 pixels at the right
    // and bottom edges is not compared.
    const int width = qMin(x.width(), y.width()) / block;
    const int height = qMin(x.height(), y.height()) / block;
    int differing = 0;
    for (int by = 0; by < height; ++by) {
        for (int bx = 0; bx < width; ++bx) {
            // One row per image, with the red, green and blue totals of the block.
            int sums[2][3] = {};
            for (int dy = 0; dy < block; ++dy) {
                for (int dx = 0; dx < block; ++dx) {
                    const QRgb p = x.pixel(bx * block + dx, by * block + dy);
                    const QRgb q = y.pixel(bx * block + dx, by * block + dy);
                    sums[0][0] += qRed(p), sums[0][1] += qGreen(p), sums[0][2] += qBlue(p);
                    sums[1][0] += qRed(q), sums[1][1] += qGreen(q), sums[1][2] += qBlue(q);
                }
            }
            for (int channel = 0; channel < 3; ++channel) {
                // Compares totals instead of averages, which avoids a division: a tolerance of 24
                // allows a difference of 24 x 64 = 1536 in a channel.
                if (qAbs(sums[0][channel] - sums[1][channel]) > tolerance * block * block) {
                    ++differing;
                    // One channel is enough, and leaving here keeps a block from being counted
                    // more than once.
                    break;
                }
            }
        }
    }
    // The images have to hold at least one whole block, or there is no share to compute.
    return double(differing) / (width * height);
}

// The pixels of a render inside a box given in points, less a margin of two pixels for the edges.
QRect inside(const Box& box) {
    // QRect takes both corner pixels as included. A box from 0 to 100 points covers pixels 0 to
    // 199, and two pixels less on each side leave 2 to 197: hence + 2 at the start and - 3 at the
    // end.
    return QRect(QPoint(int(box.left * scale) + 2, int(box.top * scale) + 2),
                 QPoint(int((box.left + box.width) * scale) - 3, int((box.top + box.height) * scale) - 3));
}

} // namespace

// Most tests go through page() and sheet(), so the two roads differ in the `vector` argument and
// in nothing else.
class TestVectorSheets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(_dir.isValid()); }
    void vectorPagesTakeTheRasterBoxes_data();
    void vectorPagesTakeTheRasterBoxes();
    void vectorSheetShowsTheSourcePage_data();
    void vectorSheetShowsTheSourcePage();
    void invoiceTextStaysText();
    void cutLineStaysOffTheInvoices_data();
    void cutLineStaysOffTheInvoices();
    void turnsPagesThatGrow_data();
    void turnsPagesThatGrow();
    void damagedVectorPageFailsTheBatch();

private:
    // The running number gives each file a name of its own, since several sources have to exist
    // side by side for one sheet.
    QString file(const QByteArray& bytes) {
        const QString path = _dir.filePath(QStringLiteral("page_%1.pdf").arg(_files++));
        writeFile(path, bytes);
        return path;
    }
    // SheetPage takes either kind of page. Both come from the first page of the same file: index 0
    // for the reader, the engine's default for the raster.
    SheetPage page(const QString& path, bool vector) {
        if (vector)
            return VectorPageReader::extract(NativePath::fromQString(path), 0);
        return blockingWait(_engine._rasterizePage(QueuedFile(path)));
    }
    // A new document for each call, with one sheet on it. The pages are given in the order of the
    // layout's boxes, and the sheet has to be added before save().
    QByteArray sheet(SheetLayout layout, const QStringList& paths, bool vector, SheetOptions options = {}) {
        BatchDocument document(PdfSheetWriter::IdMode::Static, options);
        QList<SheetPage> pages;
        for (const QString& path : paths)
            pages.append(page(path, vector));
        document.addSheet(layout, pages);
        return blockingWait(document.save());
    }

    QTemporaryDir _dir;
    // The raster road the vector pages are compared with.
    PdfWorkerPool _pool;
    // Uses the pool above, so it has to be declared after it.
    PdfProcessingService _engine{_pool};
    int _files = 0;
};

// `turn` permits turning pages; whether a page is in fact turned still depends on its shape and
// its box.
void TestVectorSheets::vectorPagesTakeTheRasterBoxes_data() {
    QTest::addColumn<QList<TestPage>>("pages");
    QTest::addColumn<SheetLayout>("layout");
    QTest::addColumn<bool>("turn");

    const TestPage wide{680.315, 396.85};
    const TestPage a4Page{a4::width, a4::height};
    const TestPage receipt{226.77, 708.66};
    QTest::addRow("wide pair") << QList<TestPage>{wide, wide} << SheetLayout::Pair << false;
    QTest::addRow("tall pair") << QList<TestPage>{{300, 400}, {302, 400}} << SheetLayout::Pair << false;
    QTest::addRow("A4 page, full sheet") << QList<TestPage>{a4Page} << SheetLayout::Full << false;
    QTest::addRow("Rotate 90 over a CropBox")
        << QList<TestPage>{{400, 300, false, 90}, {300, 400, false, 0, QRectF(10, 20, 200, 300)}}
        << SheetLayout::Pair << false;
    QTest::addRow("tall receipt, turned") << QList<TestPage>{receipt} << SheetLayout::Lone << true;
    QTest::addRow("landscape A4, turned")
        << QList<TestPage>{{a4::height, a4::width}} << SheetLayout::Full << true;
    // The page is stored wide but shown 226.77 x 708.66, so it is turned like any tall receipt,
    // while the wide page beside it stays upright.
    QTest::addRow("Rotate 270 receipt, turned back")
        << QList<TestPage>{{708.66, 226.77, false, 270}, wide} << SheetLayout::Pair << true;
}

// Boxes are checked twice: against the raster sheet, and against the fit rule worked out here. The
// second check would catch both roads going wrong in the same way.
void TestVectorSheets::vectorPagesTakeTheRasterBoxes() {
    QFETCH(QList<TestPage>, pages);
    QFETCH(SheetLayout, layout);
    QFETCH(bool, turn);

    QStringList paths;
    for (const TestPage& wanted : pages)
        paths.append(file(makePdf({wanted})));
    SheetOptions options;
    options.turnPages = turn;
    const ReadPage raster = readBatch(sheet(layout, paths, false, options)).pages.at(0);
    const ReadPage vector = readBatch(sheet(layout, paths, true, options)).pages.at(0);
    QCOMPARE(vector.images.size(), raster.images.size());
    // The rows give as many pages as the layout has boxes, so entry i of one list belongs to entry
    // i of the other.
    QCOMPARE(vector.images.size(), sheetBoxes(layout).size());
    for (qsizetype i = 0; i < vector.images.size(); ++i) {
        const PlacedImage& image = raster.images[i];
        const PlacedImage& form = vector.images[i];
        QVERIFY(form.form && !image.form);
        QVERIFY2(near(form.box, image.box), qPrintable(describe(form.box) + " / " + describe(image.box)));
        QCOMPARE(isTurned(form), isTurned(image));
        // The raster box is the fit rule's for the page's 2x pixel size, turned when that is larger.
        const QSize pixels = VectorPageReader::extract(NativePath::fromQString(paths[i]), 0).pixelSize();
        const Box slot = sheetBoxes(layout).at(i);
        // Both conditions are needed: the option has to be on, and the page has to come out larger
        // when turned.
        const bool turned = turn && turnsLarger(pixels.width(), pixels.height(), slot);
        QCOMPARE(isTurned(form), turned);
        // A turned page is fitted with its width and height exchanged, and the resulting box is
        // the one seen on the sheet.
        const Box expected = turned ? fitTopLeft(pixels.height(), pixels.width(), slot)
                                    : fitTopLeft(pixels.width(), pixels.height(), slot);
        QVERIFY2(near(form.box, expected), qPrintable(describe(form.box) + " / " + describe(expected)));
    }
}

void TestVectorSheets::vectorSheetShowsTheSourcePage_data() {
    QTest::addColumn<TestPage>("page");
    QTest::addColumn<bool>("turn");

    QTest::addRow("invoice with a stamp") << TestPage{400, 300, true} << false;
    QTest::addRow("Rotate 90") << TestPage{400, 300, true, 90} << false;
    QTest::addRow("Rotate 180") << TestPage{400, 300, true, 180} << false;
    QTest::addRow("Rotate 270") << TestPage{400, 300, true, 270} << false;
    QTest::addRow("CropBox") << TestPage{400, 300, true, 0, QRectF(30, 20, 330, 250)} << false;
    QTest::addRow("UserUnit 2") << TestPage{400, 300, true, 0, {}, 2} << false;
    QTest::addRow("receipt, turned") << TestPage{226.77, 708.66, true} << true;
}

// Cuts the page out of the rendered sheet and compares it with a direct render of the source,
// block by block.
void TestVectorSheets::vectorSheetShowsTheSourcePage() {
    QFETCH(TestPage, page);
    QFETCH(bool, turn);

    const QByteArray source = makeInvoicePdf(page, QStringLiteral("INVOICE 20240001 电子发票 ¥ 1234.56"));
    const QString path = file(source);
    SheetOptions options;
    options.turnPages = turn;
    const QByteArray bytes = sheet(SheetLayout::Lone, {path}, true, options);
    const PlacedImage placed = readBatch(bytes).pages.at(0).images.at(0);
    QCOMPARE(isTurned(placed), turn);

    // The source page as the raster path renders it (annotations drawn), at the scale of its box.
    const QImage sheetImage = renderSheet(bytes);
    // Pixels per point taken from the real image size, because renderSheet() cuts the size down to
    // whole pixels.
    const double sx = sheetImage.width() / a4::width;
    const double sy = sheetImage.height() / a4::height;
    // Starts at the corner of the sheet, so it relies on the Lone box being placed at the top
    // left.
    const QRect box(QPoint(0, 0), QSize(qRound(placed.box.width * sx), qRound(placed.box.height * sy)));
    // The source is rendered upright. When the sheet has it turned, the box's sides are exchanged
    // for this render, and the picture is turned afterwards.
    QImage expected = renderPdf(source, turn ? box.size().transposed() : box.size(), true);
    if (turn)
        expected = expected.transformed(QTransform().rotate(-90));
    const QImage drawn = sheetImage.copy(box);
    // A block counts as different when a channel is off by more than 24 of 255 on average; under 1
    // % of the blocks may be.
    const double share = differingShare(drawn, expected, 24);
    QVERIFY2(share < 0.01, qPrintable(QString::number(share)));
    // The rest of the sheet stays blank.
    QCOMPARE(qAlpha(sheetImage.pixel(sheetImage.width() - 2, sheetImage.height() - 2)), 0);
}

// The same two invoices are put on a sheet both ways. The words have to come back from the vector
// sheet, while the raster sheet holds pictures and gives no text.
void TestVectorSheets::invoiceTextStaysText() {
    const QString first = file(makeInvoicePdf({680.315, 396.85}, QStringLiteral("INVOICE 合计 ¥ 1234.56")));
    const QString second = file(makeInvoicePdf({680.315, 396.85}, QStringLiteral("RECEIPT 合计 ¥ 88.00")));
    const QByteArray vector = sheet(SheetLayout::Pair, {first, second}, true);
    const QByteArray raster = sheet(SheetLayout::Pair, {first, second}, false);

    const auto text = [](const QByteArray& bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        return document.getAllText(0).text();
    };
    const QString words = text(vector);
    // Both the first and the second invoice are looked up, so text lost from either half is
    // noticed.
    for (const char* word : {"INVOICE", "合计 ¥ 1234.56", "RECEIPT", "合计 ¥ 88.00"})
        QVERIFY2(words.contains(QString::fromUtf8(word)), qPrintable(words));
    QVERIFY(text(raster).trimmed().isEmpty());

    // Each invoice's resources go in once: one ring image (drawn twice on its page) per invoice.
    QPDF pdf;
    pdf.processMemoryFile("sheet", vector.constData(), size_t(vector.size()));
    // Counts the streams with a soft mask of their own, which is how the ring images are told from
    // the rest. A copy for each time a ring is drawn would give 4.
    int masked = 0;
    for (QPDFObjectHandle& object : pdf.getAllObjects())
        if (object.isStream() && object.getDict().getKey("/SMask").isStream())
            ++masked;
    QCOMPARE(masked, 2);
}

void TestVectorSheets::cutLineStaysOffTheInvoices_data() {
    QTest::addColumn<QList<TestPage>>("pages");
    QTest::addColumn<bool>("turn");

    const TestPage wide{680.315, 396.85};
    const TestPage receipt{226.77, 708.66};
    for (const bool vector : {false, true}) {
        // The test reads the road back from the end of the row's name, so this word has to stay
        // last.
        const char* mode = vector ? "vector" : "raster";
        // Room below the top invoice, none beside it; the other way round; room in both.
        QTest::addRow("wide pair, %s", mode) << QList<TestPage>{wide, wide} << false;
        QTest::addRow("tall pair, %s", mode) << QList<TestPage>{{300, 400}, {300, 400}} << false;
        QTest::addRow("turned receipts, %s", mode) << QList<TestPage>{receipt, receipt} << true;
    }
}

// Makes the same sheet without and with cut lines and looks at the pixels that differ, so what the
// line adds can be judged without knowing how it is drawn.
void TestVectorSheets::cutLineStaysOffTheInvoices() {
    QFETCH(QList<TestPage>, pages);
    QFETCH(bool, turn);
    const bool vector = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("vector"));

    const QStringList paths{file(makePdf({pages[0]})), file(makePdf({pages[1]}))};
    SheetOptions options;
    options.turnPages = turn;
    const QByteArray plainBytes = sheet(SheetLayout::Pair, paths, vector, options);
    // The option changed between the two sheets; paths, layout and turning are the same.
    options.cutLines = true;
    const QByteArray cutBytes = sheet(SheetLayout::Pair, paths, vector, options);
    const QList<PlacedImage> placed = readBatch(cutBytes).pages.at(0).images;
    QCOMPARE(placed.size(), 2);
    QCOMPARE(isTurned(placed[0]), turn);
    const QImage plain = renderSheet(plainBytes);
    const QImage cut = renderSheet(cutBytes);

    // Not a pixel of either invoice changes.
    for (const PlacedImage& image : placed) {
        // Leaves out two pixels at each edge, where a box boundary can fall inside a pixel.
        const QRect area = inside(image.box);
        QCOMPARE(cut.copy(area), plain.copy(area));
    }
    // What the line adds lies across the middle, outside both boxes, in light grey.
    int dashes = 0;
    for (int y = 0; y < cut.height(); ++y) {
        for (int x = 0; x < cut.width(); ++x) {
            if (cut.pixel(x, y) == plain.pixel(x, y))
                continue;
            // The middle of the sheet in pixels; less than 2 pixels away is less than one point.
            QVERIFY2(qAbs(y - a4::halfHeight * scale) < 2,
                     qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
            // The centre of the pixel in points: x = 100 gives 100.5 / 2 = 50.25.
            const QPointF centre((x + 0.5) / scale, (y + 0.5) / scale);
            for (const PlacedImage& image : placed)
                QVERIFY(!QRectF(image.box.left, image.box.top, image.box.width, image.box.height)
                             .contains(centre));
            const QRgb pixel = cut.pixel(x, y);
            // Colour is judged where the sheet was blank before and the new pixel covers enough;
            // fainter pixels at the edge of a dash are passed over.
            if (qAlpha(plain.pixel(x, y)) == 0 && qAlpha(pixel) >= 64) {
                // Equal channels make it grey, and the red value has to lie between 168 and 214.
                QVERIFY(qAbs(qRed(pixel) - 191) < 24 && qRed(pixel) == qGreen(pixel) &&
                        qRed(pixel) == qBlue(pixel));
                // Counts pixels of ink, not separate dashes.
                ++dashes;
            }
        }
    }
    // Dashes of 3 pt with gaps of 3 pt: a long line is about half ink.
    QVERIFY2(dashes > 100, qPrintable(QString::number(dashes)));
}

// Expectations are the same on both roads, since the rule looks at the page's size and its box. As
// above, the row's name ends in the road.
void TestVectorSheets::turnsPagesThatGrow_data() {
    QTest::addColumn<TestPage>("page");
    QTest::addColumn<SheetLayout>("layout");
    QTest::addColumn<bool>("turned");

    for (const bool vector : {false, true}) {
        const char* mode = vector ? "vector" : "raster";
        QTest::addRow("tall receipt in a half, %s", mode)
            << TestPage{226.77, 708.66} << SheetLayout::Lone << true;
        // In a half of about 595 x 421 points this page can grow 1.05 times upright, where the
        // height stops it, and 1.4 times when turned.
        QTest::addRow("300 x 400 in a half, %s", mode) << TestPage{300, 400} << SheetLayout::Lone << true;
        // Upright the width allows a factor of about 0.87; turned, 421 / 680 leaves about 0.62, so
        // it stays as it is.
        QTest::addRow("wide invoice in a half, %s", mode)
            << TestPage{680.315, 396.85} << SheetLayout::Lone << false;
        QTest::addRow("landscape A4 on a full sheet, %s", mode)
            << TestPage{a4::height, a4::width} << SheetLayout::Full << true;
        QTest::addRow("A4 on a full sheet, %s", mode)
            << TestPage{a4::width, a4::height} << SheetLayout::Full << false;
        // Both ways give the same size, and a page is turned only for a gain.
        QTest::addRow("square page, a tie, %s", mode) << TestPage{400, 400} << SheetLayout::Lone << false;
    }
}

// Checks the turn three ways: in the placement matrix, in the size of the box, and in the rendered
// picture, which also shows the direction of the turn.
void TestVectorSheets::turnsPagesThatGrow() {
    QFETCH(TestPage, page);
    QFETCH(SheetLayout, layout);
    QFETCH(bool, turned);
    const bool vector = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("vector"));

    SheetOptions options;
    options.turnPages = true;
    const QByteArray bytes = sheet(layout, {file(makePdf({page}))}, vector, options);
    const PlacedImage placed = readBatch(bytes).pages.at(0).images.at(0);
    QCOMPARE(isTurned(placed), turned);
    // These rows set no rotation, crop or unit, so the page's plain width and height are its size
    // as shown.
    const QSize pixels = RenderSize::of(QSizeF(page.width, page.height));
    const Box slot = sheetBoxes(layout).at(0);
    const Box expected = turned ? fitTopLeft(pixels.height(), pixels.width(), slot)
                                : fitTopLeft(pixels.width(), pixels.height(), slot);
    QVERIFY2(near(placed.box, expected), qPrintable(describe(placed.box) + " / " + describe(expected)));

    // The page's red square marks its top-left corner: a turned page has it at the box's bottom-left
    // (the top edge runs up the left side), an upright one at the top-left.
    const QImage image = renderSheet(bytes);
    // Ten points into the page, scaled to the sheet. The box's width comes from the page's height
    // when it is turned, so the scale is taken from that side.
    const double inset = 10 * placed.box.width / (turned ? page.height : page.width);
    const QPoint top(int((placed.box.left + inset) * scale), int((placed.box.top + inset) * scale));
    // Same column, measured up from the lower edge of the box.
    const QPoint bottom(top.x(), int((placed.box.top + placed.box.height - inset) * scale));
    QCOMPARE(image.pixel(turned ? bottom : top), qRgba(255, 0, 0, 255));
    // The opposite corner has to be blank, which rules out a page turned the wrong way or not at
    // all.
    QCOMPARE(qAlpha(image.pixel(turned ? top : bottom)), 0);
}

// A page whose bytes only begin like a PDF must stop the whole batch with an error instead of
// yielding a file without it.
void TestVectorSheets::damagedVectorPageFailsTheBatch() {
    BatchDocument document(PdfSheetWriter::IdMode::Static);
    // Stands outside the try block: the damaged page has to be accepted here, and the error has to
    // come from save().
    document.addSheet(SheetLayout::Lone,
                      {VectorPage(QByteArray("%PDF-1.7\nnot a page\n"), QSizeF(300, 400))});
    try {
        blockingWait(document.save());
        QFAIL("the batch was written");
    } catch (const MessageError& e) {
        // The fixed beginning is compared, and the reason that follows it is left open.
        QVERIFY2(e.message().startsWith(QStringLiteral("Failed to write the batch PDF: ")),
                 qPrintable(e.text()));
    }
}

// The application object is created before the test object, so the worker pool and the engine
// inside it start and end while it exists.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestVectorSheets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vector_sheets.moc"
