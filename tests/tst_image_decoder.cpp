/*
 * Feeds ImageDecoder::decode() files built in memory and checks what comes back: upright pixels,
 * size on paper, page count, untouched JPEG bytes, or an ImageError with the right cause.
 * Well-formed files come from encode(picture(...)), and small helpers then patch or cut out their
 * resolution fields. The border test skips the decoder and hands drawn images straight to
 * WhiteBorderTrim. Slots ending in _data supply the rows for the slot of the same name.
 */
#include "image/ImageDecoder.h"
#include "image/ImageError.h"
#include "image/WhiteBorderTrim.h"
#include "support/OfdFixture.h"
#include "support/PictureFiles.h"

#include <QBuffer>
#include <QtTest>

using namespace tessavo::image;
using namespace tessavo::testing;

Q_DECLARE_METATYPE(ImageErrorCause)
Q_DECLARE_METATYPE(ImageLimits)

namespace {

constexpr double metresPerInch = 0.0254;

// A PNG chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC; pHYs has 9 bytes of
// data, so 21 bytes go. The search finds the type, hence the step back of 4 to the length. With no
// such chunk the position is -1 - 4 = -5 and the bytes are returned unchanged.
QByteArray withoutPngResolution(QByteArray png) {
    const qsizetype at = png.indexOf("pHYs") - 4;
    return at < 0 ? png : png.remove(at, 4 + 4 + 9 + 4);
}

// JFIF density units 0: an aspect ratio, no resolution.
QByteArray withoutJfifResolution(QByteArray jpeg) {
    // The units byte follows the 5-byte identifier and 2 version bytes, hence the 7. The explicit
    // length of 5 keeps the closing NUL in the search. The input must have a JFIF header for the
    // offset to hold.
    jpeg[qsizetype(jpeg.indexOf(QByteArray("JFIF\0", 5)) + 7)] = 0;
    return jpeg;
}

// Bytes 38 to 45 are the two 4-byte pixels-per-metre fields, across and down: 14 bytes of file
// header plus 24 into the info header.
QByteArray withoutBmpResolution(QByteArray bmp) {
    for (int i = 38; i < 46; ++i)
        bmp[i] = 0;
    return bmp;
}

// An uncompressed grey TIFF of 4 x 4 pixels a page, one page per value in `greys`.
bool isRed(QRgb c) {
    return qRed(c) > 180 && qBlue(c) < 90;
}

} // namespace

class TestImageDecoder : public QObject {
    Q_OBJECT

private slots:
    void exifOrientationIsApplied_data();
    void exifOrientationIsApplied();
    void sizeOnPaperFromPlausibleResolution_data();
    void sizeOnPaperFromPlausibleResolution();
    void losslessSourcesDecodeExactly();
    void multiPageTiffGivesEachPage();
    void whiteBordersOfScansTrim_data();
    void whiteBordersOfScansTrim();
    void hostileFilesEndInTheirError_data();
    void hostileFilesEndInTheirError();
};

// The stored picture is 40 x 20 with red at its top left. Orientations 5 to 8 swap the axes, so 20
// x 40 is expected; 6, a quarter turn to the right, carries the top-left corner to the top right.
void TestImageDecoder::exifOrientationIsApplied_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("redCorner"); // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
    QTest::addRow("1 as stored") << 1 << QSize(40, 20) << 0;
    QTest::addRow("2 mirrored") << 2 << QSize(40, 20) << 1;
    QTest::addRow("3 turned half") << 3 << QSize(40, 20) << 2;
    QTest::addRow("4 flipped") << 4 << QSize(40, 20) << 3;
    QTest::addRow("5 transposed") << 5 << QSize(20, 40) << 0;
    QTest::addRow("6 turned right") << 6 << QSize(20, 40) << 1;
    QTest::addRow("7 transversed") << 7 << QSize(20, 40) << 2;
    QTest::addRow("8 turned left") << 8 << QSize(20, 40) << 3;
}

void TestImageDecoder::exifOrientationIsApplied() {
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(int, redCorner);
    const QByteArray jpeg = withOrientation(encode(picture({40, 20}), "JPEG"), orientation);
    const DecodedImage decoded = ImageDecoder::decode(jpeg);
    QCOMPARE(decoded.image.size(), size);
    const QList<QPoint> corners{
        {2, 2}, {size.width() - 3, 2}, {size.width() - 3, size.height() - 3}, {2, size.height() - 3}};
    for (int c = 0; c < 4; ++c)
        QCOMPARE(isRed(decoded.image.pixel(corners[c])), c == redCorner);
    // Vector mode embeds the very same JPEG and turns it the same way.
    QCOMPARE(decoded.jpegBytes, jpeg);
    // The Rotate90 bit is part of exactly those transformations that swap width and height,
    // including Rotate270.
    QCOMPARE(bool(decoded.transformation & QImageIOHandler::TransformationRotate90),
             size.height() > size.width());
}

void TestImageDecoder::sizeOnPaperFromPlausibleResolution_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSizeF>("points"); // empty: no size, the caller fits the picture

    const QSize px(300, 150);
    QTest::addRow("PNG at 300 dpi") << encode(picture(px, 300, 300), "PNG") << QSizeF(72, 36);
    QTest::addRow("PNG without pHYs")
        << withoutPngResolution(encode(picture(px, 300, 300), "PNG")) << QSizeF();
    // Taken at its word, 20 dpi would give 1080 x 540 points, and 5000 dpi 4.32 x 2.16; both count
    // as implausible and no size is expected.
    QTest::addRow("PNG at 20 dpi") << encode(picture(px, 20, 20), "PNG") << QSizeF();
    QTest::addRow("PNG at 5000 dpi") << encode(picture(px, 5000, 5000), "PNG") << QSizeF();
    QTest::addRow("JPEG at 150 dpi") << encode(picture(px, 150, 150), "JPEG") << QSizeF(144, 72);
    QTest::addRow("JPEG with an aspect only")
        << withoutJfifResolution(encode(picture(px, 150, 150), "JPEG")) << QSizeF();
    // The resolutions must change places along with the sides. The width is now the stored 150
    // rows at 100 dpi, 108 points, and the height 300 columns at 200 dpi, also 108; unswapped, it
    // would be 54 x 216.
    QTest::addRow("JPEG turned right, 200 x 100 dpi")
        << withOrientation(encode(picture(px, 200, 100), "JPEG"), 6)
        << QSizeF(150 * 72 / 100.0, 300 * 72 / 200.0);
    QTest::addRow("BMP at 200 dpi") << encode(picture(px, 200, 200), "BMP") << QSizeF(108, 54);
    QTest::addRow("BMP without resolution")
        << withoutBmpResolution(encode(picture(px, 200, 200), "BMP")) << QSizeF();
    QTest::addRow("TIFF at 300 dpi") << encode(picture(px, 300, 300), "TIFF") << QSizeF(72, 36);
    QTest::addRow("WebP, which states none") << encode(picture(px, 300, 300), "WEBP") << QSizeF();
}

void TestImageDecoder::sizeOnPaperFromPlausibleResolution() {
    QFETCH(QByteArray, file);
    QFETCH(QSizeF, points);
    const DecodedImage decoded = ImageDecoder::decode(file);
    QCOMPARE(decoded.sizePoints.has_value(), !points.isEmpty());
    if (decoded.sizePoints) {
        // PNG and BMP store whole pixels per metre, so 200 dpi becomes 7874 and reads back as
        // 199.9996; the tolerance absorbs this.
        QVERIFY2(std::abs(decoded.sizePoints->width() - points.width()) < 0.05 &&
                     std::abs(decoded.sizePoints->height() - points.height()) < 0.05,
                 qPrintable(QStringLiteral("%1 x %2")
                                .arg(decoded.sizePoints->width())
                                .arg(decoded.sizePoints->height())));
    }
}

void TestImageDecoder::losslessSourcesDecodeExactly() {
    QImage source = picture({33, 17});
    source.setPixel(5, 5, qRgb(1, 2, 3));
    for (const char* format : {"PNG", "BMP", "TIFF"}) {
        const DecodedImage decoded = ImageDecoder::decode(encode(source, format));
        QCOMPARE(decoded.image.convertToFormat(QImage::Format_RGB32), source);
        QVERIFY(decoded.jpegBytes.isEmpty());
    }
}

void TestImageDecoder::multiPageTiffGivesEachPage() {
    const QByteArray tiff = multiPageTiff({0, 255, 128});
    const QList<int> greys{0, 255, 128};
    for (int page = 0; page < 3; ++page) {
        const DecodedImage decoded = ImageDecoder::decode(tiff, page);
        QCOMPARE(decoded.pageCount, 3);
        QCOMPARE(decoded.image.size(), QSize(4, 4));
        QCOMPARE(qGray(decoded.image.pixel(2, 2)), greys[page]);
    }
    // Pages count from 0, so 3 is the first index past the end.
    QVERIFY_THROWS_EXCEPTION(ImageError, ImageDecoder::decode(tiff, 3));
}

void TestImageDecoder::whiteBordersOfScansTrim_data() {
    QTest::addColumn<QImage>("scan");
    QTest::addColumn<QRect>("content");

    auto page = [](QColor background, QRect receipt, QList<QPoint> specks = {}) {
        QImage image(200, 300, QImage::Format_RGB32);
        image.fill(background);
        // QRect's right() and bottom() are inclusive, so the bounds use <=. A null QRect has
        // right() = -1 and draws nothing, which gives the blank page.
        for (int y = receipt.top(); y <= receipt.bottom(); ++y)
            for (int x = receipt.left(); x <= receipt.right(); ++x)
                image.setPixel(x, y, (x + y) % 7 ? qRgb(250, 250, 245) : qRgb(20, 20, 20));
        for (int x = receipt.left(); x <= receipt.right(); ++x) // the receipt's edge: a shadow line
            image.setPixel(x, receipt.top(), qRgb(120, 120, 120));
        for (const QPoint& p : specks)
            image.setPixel(p, qRgb(0, 0, 0));
        return image;
    };
    const QRect receipt(40, 30, 100, 200);
    QTest::addRow("receipt on a white scan") << page(Qt::white, receipt) << receipt;
    // Single dark pixels far outside the receipt must not widen the box.
    QTest::addRow("near-white paper with dust")
        << page(QColor(242, 244, 240), receipt, {{5, 5}, {190, 290}}) << receipt;
    QTest::addRow("grey background is content")
        << page(QColor(200, 200, 200), receipt) << QRect(0, 0, 200, 300);
    // With nothing to keep, the whole page is expected rather than an empty box.
    QTest::addRow("white throughout") << page(Qt::white, QRect()) << QRect(0, 0, 200, 300);
    QTest::addRow("content to the edges") << page(Qt::white, QRect(0, 0, 200, 300)) << QRect(0, 0, 200, 300);
}

void TestImageDecoder::whiteBordersOfScansTrim() {
    QFETCH(QImage, scan);
    QFETCH(QRect, content);
    QCOMPARE(WhiteBorderTrim::contentBox(scan), content);
}

void TestImageDecoder::hostileFilesEndInTheirError_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ImageLimits>("limits");
    QTest::addColumn<ImageErrorCause>("cause");

    const ImageLimits defaults;
    ImageLimits smallAllocation;
    // The pixel limit is raised to 2^40 so that it cannot be what refuses the file: 10,000 x
    // 10,000 pixels at 4 bytes take 400 MB against an allocation limit of 64.
    smallAllocation.maxPixels = qint64(1) << 40;
    smallAllocation.allocationLimitMb = 64;
    const QByteArray png = encode(picture({200, 100}), "PNG");
    const QByteArray jpeg = encode(picture({200, 100}), "JPEG");
    const QByteArray tiff = encode(picture({200, 100}), "TIFF");

    QTest::addRow("PNG of 60,000 x 60,000 in a few kB")
        << OfdFixture::pngClaiming(60000, 60000) << defaults << ImageErrorCause::TooLarge;
    QTest::addRow("PNG past the allocation limit")
        << OfdFixture::pngClaiming(10000, 10000) << smallAllocation << ImageErrorCause::TooLarge;
    QTest::addRow("JPEG claiming 65,000 x 65,000")
        << jpegClaiming(65000, 65000) << defaults << ImageErrorCause::TooLarge;
    // A JPEG cut short has its own cause, while a PNG or TIFF cut the same way is expected to
    // report damage.
    QTest::addRow("truncated JPEG") << jpeg.left(jpeg.size() / 2) << defaults << ImageErrorCause::Truncated;
    QTest::addRow("truncated PNG") << png.left(png.size() / 2) << defaults << ImageErrorCause::Damaged;
    QTest::addRow("truncated TIFF") << tiff.left(tiff.size() / 2) << defaults << ImageErrorCause::Damaged;
    QTest::addRow("not a picture") << QByteArray("%PDF-1.7\n") << defaults << ImageErrorCause::UnknownFormat;
    QTest::addRow("empty") << QByteArray() << defaults << ImageErrorCause::UnknownFormat;
}

void TestImageDecoder::hostileFilesEndInTheirError() {
    QFETCH(QByteArray, file);
    QFETCH(ImageLimits, limits);
    QFETCH(ImageErrorCause, cause);
    try {
        ImageDecoder::decode(file, 0, limits);
        QFAIL("the file was decoded");
    } catch (const ImageError& error) {
        // Reports the cause's number together with the message, which a plain comparison of causes
        // would not show.
        if (error.cause() != cause)
            QFAIL(qPrintable(
                QStringLiteral("cause %1: %2").arg(int(error.cause())).arg(QString::fromUtf8(error.what()))));
    }
}

QTEST_MAIN(TestImageDecoder)
#include "tst_image_decoder.moc"
