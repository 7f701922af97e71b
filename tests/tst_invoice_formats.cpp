#include "async/BlockingWait.h"
#include "geometry/A4.h"
#include "protocol/RenderSize.h"
#include "errors/ErrorWords.h"
#include "protocol/PdfError.h"
#include "intake/PdfFileFinder.h"
#include "support/BatchReader.h"
#include "support/Headless.h"
#include "support/OfdFixture.h"
#include "support/PictureFiles.h"
#include "support/QrImage.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QBuffer>
#include <QImageReader>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;
using Field = InvoiceFields::Field;
using Placement = PdfWorkerRequest::Placement;

Q_DECLARE_METATYPE(tessavo::PdfCause)

namespace {

constexpr double pointsPerMm = 72 / 25.4;
const QString invoiceNumber = QStringLiteral("26442000000012345678");

QByteArray png(const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

OfdFixture sampleOfdInvoice() {
    return OfdFixture::sampleInvoice(
        png(qrImage(QStringLiteral("01,10,,%1,106.00,20261201,,A1B2").arg(invoiceNumber), 4)));
}

QByteArray ofdInvoice() {
    return sampleOfdInvoice().bytes();
}

// An OFD page with no text and no QR: whatever fields it gives come from its tags.
QByteArray ofdTagsOnly(const QString& tags) {
    OfdFixture f;
    f.invoiceTags = QStringLiteral("<eInvoice>%1</eInvoice>").arg(tags);
    return f.bytes();
}

// A scan at 150 dpi of an A5 invoice, its QR code in the corner where invoices print it.
QByteArray scannedInvoice(const QString& payload) {
    QImage scan(1240, 874, QImage::Format_RGB32);
    scan.fill(Qt::white);
    scan.setDotsPerMeterX(qRound(150 / 0.0254));
    scan.setDotsPerMeterY(qRound(150 / 0.0254));
    QPainter painter(&scan);
    painter.drawImage(QPoint(60, 60), qrImage(payload, 5));
    painter.end();
    return png(scan);
}

// kind, number, date, seller, total: what the list shows.
QStringList shown(const InvoiceFields& fields) {
    return {fields.text(Field::Kind), fields.text(Field::Number), fields.text(Field::Date),
            fields.text(Field::SellerName), fields.text(Field::Total)};
}

QImage solid(QSize size, QColor colour, double dpi) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

// A photo as phones write it: no resolution worth believing (1 dpi), turned a quarter by EXIF.
QByteArray turnedPhoto() {
    return withOrientation(encode(picture({400, 200}, 1, 1), "JPEG"), 6);
}

PdfWorkerReply ask(PdfWorkerPool& pool, const PdfWorkerRequest& request) {
    return blockingWait(pool.submit(request));
}

QImage renderPdf(const QByteArray& pdf, int page, QSize pixels) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QImage image = document.render(page, pixels);
    document.close();
    return image;
}

bool isRed(QRgb c) {
    return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}
bool isBlue(QRgb c) {
    return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100;
}
bool isGreen(QRgb c) {
    return qGreen(c) > 100 && qRed(c) < 100 && qBlue(c) < 100;
}

// The colour of a sheet rendered at `scale` pixels per point, at a point given in points from the
// sheet's top-left corner.
QRgb at(const QImage& sheet, double scale, double x, double y) {
    return sheet.pixel(int(x * scale), int(y * scale));
}

} // namespace

class TestInvoiceFormats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachFormatIsReadByItsContent_data();
    void eachFormatIsReadByItsContent();
    void jpegIsPlacedAsItsOwnBytesTurnedByExif_data();
    void jpegIsPlacedAsItsOwnBytesTurnedByExif();
    void hostileFilesEndInTheUsualError_data();
    void hostileFilesEndInTheUsualError();
    void runPlacesOfdScanAndPhoto_data();
    void runPlacesOfdScanAndPhoto();
    void readReplyCarriesTheFields_data();
    void readReplyCarriesTheFields();
    void folderSearchFindsEveryEndingInAnyCase();

private:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    QTemporaryDir _dir;
};

void TestInvoiceFormats::initTestCase() {
    QVERIFY(_dir.isValid());
}

void TestInvoiceFormats::eachFormatIsReadByItsContent_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QSizeF>("size"); // page 1, in points
    QTest::addColumn<QString>("text");

    QTest::addRow("OFD invoice") << "inv.ofd" << ofdInvoice() << 1
                                 << QSizeF(210 * pointsPerMm, 140 * pointsPerMm) << invoiceNumber;
    OfdFixture twoPages;
    twoPages.pages = {QString(), QString()};
    QTest::addRow("two-page OFD") << "two.ofd" << twoPages.bytes() << 2
                                  << QSizeF(100 * pointsPerMm, 50 * pointsPerMm) << QString();
    // 300 x 150 pixels at 150 dpi: 2 x 1 inches on paper (PNG keeps pixels per metre: 149.99 dpi).
    const QByteArray scan = encode(solid({300, 150}, Qt::green, 150), "PNG");
    QTest::addRow("PNG scan with its resolution") << "scan.png" << scan << 1 << QSizeF(144, 72) << QString();
    QTest::addRow("PNG named .pdf") << "scan-named.pdf" << scan << 1 << QSizeF(144, 72) << QString();
    // Turned upright it is twice as tall as wide; without a resolution it is as wide as a sheet.
    QTest::addRow("photo turned by EXIF, no resolution")
        << "photo.JPG" << turnedPhoto() << 1 << QSizeF(a4::width, 2 * a4::width) << QString();
    QTest::addRow("two-page TIFF, no resolution")
        << "pages.tif" << multiPageTiff({0, 255}) << 2 << QSizeF(a4::width, a4::width) << QString();
}

// Every request kind answers for an OFD or a picture as it does for a PDF.
void TestInvoiceFormats::eachFormatIsReadByItsContent() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, pageCount);
    QFETCH(QSizeF, size);
    QFETCH(QString, text);
    const QString path = write(name, bytes);
    PdfWorkerPool pool({}, 1);

    const PdfWorkerReply read =
        ask(pool, PdfWorkerRequest::read(path, PdfWorkerRequest::Placement::Render, true));
    QCOMPARE(read.pageCount, pageCount);
    QCOMPARE(read.pageSizes.size(), pageCount);
    QVERIFY2(
        qAbs(read.pageSizes[0].width() - size.width()) < 0.05 &&
            qAbs(read.pageSizes[0].height() - size.height()) < 0.05,
        qPrintable(QStringLiteral("%1 x %2").arg(read.pageSizes[0].width()).arg(read.pageSizes[0].height())));
    QCOMPARE(read.sha256.size(), 64);
    QVERIFY(read.text.contains(text));
    // Placed at the sheets' twice its size, as a PDF page's render.
    QCOMPARE(QSize(read.planes.width(), read.planes.height()), RenderSize::of(read.pageSizes[0], 2));

    const PdfWorkerReply preview = ask(pool, PdfWorkerRequest::renderToWidth(path, pageCount - 1, 150));
    QCOMPARE(preview.pixels.width(), 150);
    QCOMPARE(preview.pixels.format(), QImage::Format_ARGB32_Premultiplied);

    const PdfWorkerReply vector = ask(pool, PdfWorkerRequest::vector(path, 0));
    QCOMPARE(vector.status, PdfWorkerReply::Status::Ok);
    QVERIFY(qAbs(vector.vectorPage.size().width() - size.width()) < 0.05);
    QCOMPARE(vector.sha256, read.sha256);

    const PdfWorkerReply sizes = ask(pool, PdfWorkerRequest::pageSizes(path));
    QCOMPARE(sizes.pageSizes, read.pageSizes);
    QVERIFY_THROWS_EXCEPTION(PdfError, ask(pool, PdfWorkerRequest::measure(path, pageCount)));
}

void TestInvoiceFormats::jpegIsPlacedAsItsOwnBytesTurnedByExif_data() {
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

// Vector sheets take a photo's JPEG as it is, turned by the placement, never decoded and re-encoded.
void TestInvoiceFormats::jpegIsPlacedAsItsOwnBytesTurnedByExif() {
    QFETCH(int, orientation);
    const QByteArray jpeg = withOrientation(encode(picture({64, 32}), "JPEG"), orientation);
    const QString path = write(QStringLiteral("o%1.jpg").arg(orientation), jpeg);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage expected = reader.read();
    QVERIFY(!expected.isNull());

    PdfWorkerPool pool({}, 1);
    const PdfWorkerReply reply = ask(pool, PdfWorkerRequest::vector(path, 0));
    QCOMPARE(reply.status, PdfWorkerReply::Status::Ok);
    QVERIFY(reply.vectorPage.pdf().contains(jpeg));
    const QImage shown = renderPdf(reply.vectorPage.pdf(), 0, expected.size() * 4);
    QCOMPARE(shown.size(), expected.size() * 4);
    for (int y = 2; y < expected.height(); y += 4) {
        for (int x = 2; x < expected.width(); x += 4) {
            const bool red = isRed(expected.pixel(x, y));
            QVERIFY2(isRed(shown.pixel(x * 4 + 2, y * 4 + 2)) == red,
                     qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
        }
    }
}

void TestInvoiceFormats::hostileFilesEndInTheUsualError_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PdfCause>("cause");

    OfdFixture f;
    // 65 MiB of spaces deflate to about 64 KiB.
    f.ofdXml = OfdFixture().entries().first().second + QByteArray(65 << 20, ' ');
    QTest::addRow("ZIP bomb") << "bomb.ofd" << f.bytes() << PdfCause::ArchiveInflates;
    f = {};
    f.extra = {{QStringLiteral("../../x"), "boom"}};
    QTest::addRow("entry named ../../x") << "climb.ofd" << f.bytes() << PdfCause::ArchiveUnsafe;
    f = {};
    f.ofdXml = QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                          "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>");
    QTest::addRow("entity expansion") << "entities.ofd" << f.bytes() << PdfCause::OfdDamaged;
    const QByteArray good = OfdFixture().bytes();
    QTest::addRow("truncated OFD") << "cut.ofd" << good.left(good.size() / 2) << PdfCause::OfdDamaged;
    f = {};
    f.docRoot = QStringLiteral("Doc_9/Document.xml");
    QTest::addRow("DocRoot pointing nowhere") << "nowhere.ofd" << f.bytes() << PdfCause::OfdDamaged;
    f = {};
    f.sealDer = QByteArray::fromHex("30847fffffff3000");
    QTest::addRow("signature whose DER lies") << "seal.ofd" << f.bytes() << PdfCause::OfdDamaged;
    QTest::addRow("60,000 x 60,000 PNG")
        << "huge.png" << OfdFixture::pngClaiming(60000, 60000) << PdfCause::ImageTooLarge;
    QTest::addRow("JPEG claiming huge dimensions")
        << "huge.jpg" << jpegClaiming(65000, 65000) << PdfCause::ImageTooLarge;
    const QByteArray jpeg = encode(picture({64, 64}), "JPEG");
    QTest::addRow("truncated JPEG") << "cut.jpg" << jpeg.left(jpeg.size() / 2) << PdfCause::Incomplete;
}

// What the list asks of each file: refused with the cause, and the words that name the file.
void TestInvoiceFormats::hostileFilesEndInTheUsualError() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(PdfCause, cause);
    const QString path = write(name, bytes);
    PdfWorkerPool pool({}, 1);
    try {
        ask(pool, PdfWorkerRequest::read(path, PdfWorkerRequest::Placement::Render, false));
        QFAIL("the file was read");
    } catch (const PdfError& e) {
        QCOMPARE(e.cause(), cause);
        QCOMPARE(e.path(), path);
        QCOMPARE(errorWords(std::current_exception()),
                 QStringLiteral("无法读取 %1：%2").arg(name, causeWords(cause)));
    }
    // The worker is still there for the next file.
    const PdfWorkerReply next =
        ask(pool, PdfWorkerRequest::measure(write("next.png", encode(picture({8, 8}), "PNG"))));
    QCOMPARE(next.pageCount, 1);
}

void TestInvoiceFormats::runPlacesOfdScanAndPhoto_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("vector");
    QTest::addRow("raster") << QStringList() << false;
    QTest::addRow("vector") << QStringList{"--vector"} << true;
}

// An OFD invoice and a scan share a sheet; the upright photo of a tall receipt takes a sheet alone.
void TestInvoiceFormats::runPlacesOfdScanAndPhoto() {
    QFETCH(QStringList, flags);
    QFETCH(bool, vector);
    const QString folder = _dir.filePath(QStringLiteral("run"));
    QDir(folder).removeRecursively();
    writeFile(folder + "/in/a.ofd", ofdInvoice());
    writeFile(folder + "/in/b.PNG", encode(solid({300, 150}, Qt::green, 150), "PNG"));
    writeFile(folder + "/in/c.jpeg", turnedPhoto());

    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(headlessEnvironment());
    process.start(QStringLiteral(TESSAVO_IMPOSE), QStringList{"-o", "out"} + flags + QStringList{"in"});
    QVERIFY(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("拼版: a.ofd + b.PNG")), qPrintable(err));
    QVERIFY(!err.contains(QStringLiteral("改用位图")));

    const QByteArray batch = readFile(folder + "/out/batch_1.pdf");
    const ReadBatch read = readBatch(batch);
    QCOMPARE(read.pages.size(), 2);
    QCOMPARE(read.pages[0].images.size(), 2);
    QCOMPARE(read.pages[1].images.size(), 1);
    for (const ReadPage& page : read.pages) {
        for (const PlacedImage& placed : page.images)
            QCOMPARE(placed.form, vector);
    }
    const Box invoice = read.pages[0].images[0].box;
    const Box scan = read.pages[0].images[1].box;
    const Box photo = read.pages[1].images[0].box;
    // The invoice fills the top half's width; the scan the bottom half's; the photo the sheet's height.
    QVERIFY(qAbs(invoice.top) < 1 && qAbs(invoice.width - a4::width) < 1);
    QVERIFY(qAbs(scan.top - a4::height / 2) < 1 && qAbs(scan.width - a4::width) < 1);
    QVERIFY(qAbs(photo.height - a4::height) < 1 && qAbs(photo.width - a4::height / 2) < 1);

    constexpr double scale = 2;
    const QSize pixels(int(a4::width * scale), int(a4::height * scale));
    const QImage first = renderPdf(batch, 0, pixels);
    const QImage second = renderPdf(batch, 1, pixels);
    // The seal's solid bar at (100, 21.5) mm of the invoice's 210 x 140 mm.
    QVERIFY(isRed(at(first, scale, invoice.left + invoice.width * 100 / 210,
                     invoice.top + invoice.height * 21.5 / 140)));
    QVERIFY(isGreen(at(first, scale, scan.left + scan.width / 2, scan.top + scan.height / 2)));
    // Turned upright, the photo's red corner is at its top right; the rest is blue.
    QVERIFY(isRed(at(second, scale, photo.left + photo.width * 0.75, photo.top + photo.height * 0.125)));
    QVERIFY(isBlue(at(second, scale, photo.left + photo.width * 0.25, photo.top + photo.height * 0.75)));
}

void TestInvoiceFormats::readReplyCarriesTheFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Placement>("place");
    QTest::addColumn<QStringList>("fields");

    const QString seller = QStringLiteral("甲餐饮管理有限公司");
    const QString digitalNumber = QStringLiteral("24312000000012345678");
    OfdFixture tagged = sampleOfdInvoice();
    // The issuer's tags name the seller as the page does not: its own data wins over the page's text.
    tagged.invoiceTags.replace(QStringLiteral("</eInvoice>"),
                               QStringLiteral("<SellerName>丙商贸有限公司</SellerName></eInvoice>"));
    OfdFixture untagged = sampleOfdInvoice();
    untagged.invoiceTags.clear();
    for (const auto& [how, place] : {std::pair{"raster", Placement::Render},
                                     {"vector", Placement::Vector},
                                     {"nothing placed", Placement::None}}) {
        QTest::addRow("OFD invoice with tags, %s", how)
            << "tagged.ofd" << tagged.bytes() << place
            << QStringList{"电子发票（普通发票）", invoiceNumber, "2026-12-01", "丙商贸有限公司", "106.00"};
        QTest::addRow("PNG scan with a QR, %s", how)
            << "scan.png"
            << scannedInvoice(QStringLiteral("01,32,,%1,318.00,20240520,,B0E4").arg(digitalNumber)) << place
            << QStringList{"电子发票（普通发票）", digitalNumber, "2024-05-20", "", "318.00"};
    }
    // The names stand above the party marks of the template: a name told by neither mark stays empty,
    // never the buyer's name taken for the seller's.
    QTest::addRow("OFD invoice without tags: its text and QR")
        << "untagged.ofd" << untagged.bytes() << Placement::Render
        << QStringList{"电子发票（普通发票）", invoiceNumber, "2026-12-01", "", "106.00"};
    QTest::addRow("OFD tags alone, full-width and in words")
        << "tags.ofd"
        << ofdTagsOnly(
               QStringLiteral("<InvoiceNo>２６４４２０００００００１２３４５６７８</InvoiceNo>"
                              "<IssueDate>2026年12月01日</IssueDate><Seller><Name>名称：%1</Name></Seller>"
                              "<TaxExclusiveTotalAmount>100.00</TaxExclusiveTotalAmount>"
                              "<TaxTotalAmount>6.00</TaxTotalAmount>"
                              "<TaxInclusiveTotalAmount>￥106.00</TaxInclusiveTotalAmount>")
                   .arg(seller))
        << Placement::Render << QStringList{"", invoiceNumber, "2026-12-01", seller, "106.00"};
    // The QR wins the number; the tags, in the text's place, the total.
    QTest::addRow("OFD tags that the QR contradicts")
        << "contradicted.ofd"
        << OfdFixture::sampleInvoice(
               png(qrImage(QStringLiteral("01,32,,%1,318.00,20240520,,B0E4").arg(digitalNumber), 4)))
               .bytes()
        << Placement::None << QStringList{"电子发票（普通发票）", digitalNumber, "2024-05-20", "", "106.00"};
    QTest::addRow("OFD tags of the wrong form are left empty")
        << "misformed.ofd"
        << ofdTagsOnly(QStringLiteral("<InvoiceNo>NO.2644200000</InvoiceNo><IssueDate>2026-02-30</IssueDate>"
                                      "<TaxInclusiveTotalAmount>106.005</TaxInclusiveTotalAmount>"))
        << Placement::Render << QStringList{"", "", "", "", ""};
    QTest::addRow("photo without a QR")
        << "photo.jpg" << turnedPhoto() << Placement::Render << QStringList{"", "", "", "", ""};
}

// The invoice fields of an OFD or a picture come back in the real worker's Read reply as a PDF's do,
// whether page 1's placement made a render to read the QR off or not.
void TestInvoiceFormats::readReplyCarriesTheFields() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Placement, place);
    QFETCH(QStringList, fields);
    const QString path = write(name, bytes);
    PdfWorkerPool pool({}, 1);

    const PdfWorkerReply read = ask(pool, PdfWorkerRequest::read(path, place, false));
    QCOMPARE(read.status, PdfWorkerReply::Status::Ok);
    QCOMPARE(read.placeStatus, PdfWorkerReply::Status::Ok);
    QCOMPARE(shown(read.fields), fields);
}

void TestInvoiceFormats::folderSearchFindsEveryEndingInAnyCase() {
    const QString folder = _dir.filePath(QStringLiteral("search"));
    const QStringList taken{"a.PDF", "b.Ofd", "c.JPG",  "d.jpeg", "e.Png",
                            "f.bmp", "g.TIF", "h.tiff", "i.WebP"};
    for (const QString& name : taken + QStringList{"j.pdf.txt", "k.jpgx", "lofd", "m.ofd.bak"})
        writeFile(folder + QLatin1Char('/') + name, "x");
    QStringList expected;
    for (const QString& name : taken)
        expected.append(folder + QLatin1Char('/') + name);
    QCOMPARE(blockingWait(PdfFileFinder::search(folder)).found, expected);
}

QTEST_MAIN(TestInvoiceFormats)
#include "tst_invoice_formats.moc"
