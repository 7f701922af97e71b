/*
 * Encodes images as PageImage, inflates both of its streams with zlib and compares every pixel
 * with the source, then checks that decode returns the same image. One stream holds red, green and
 * blue for each pixel, the other a single alpha byte, both row by row without padding. Checking
 * the raw bytes apart from decode catches a mistake that encode and decode might share.
 */
#include "protocol/PageImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <zlib.h>

using namespace tessavo;

namespace {

// The whole plane a zlib stream holds, checked to its end (Adler-32 included); empty when it is not a
// complete stream of exactly `size` bytes.
QByteArray inflateAll(const QByteArray& stream, qsizetype size) {
    // The spare byte exposes a stream that is too long: one byte over makes length differ from
    // size, and more than that makes uncompress fail for lack of room.
    QByteArray plane(size + 1, Qt::Uninitialized);
    // On input this is the room in the buffer; uncompress replaces it with the number of bytes
    // written.
    uLongf length = uLongf(plane.size());
    if (uncompress(reinterpret_cast<Bytef*>(plane.data()), &length,
                   reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size())) != Z_OK ||
        qsizetype(length) != size)
        return {};
    plane.truncate(size);
    return plane;
}

} // namespace

class TestPageImage : public QObject {
    Q_OBJECT

private slots:
    void planesReadBackExactly_data();
    void planesReadBackExactly();
};

void TestPageImage::planesReadBackExactly_data() {
    QTest::addColumn<QImage>("image");

    QImage blank(1190, 1683, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    QTest::addRow("blank A4 at 2x") << blank;

    // Text-like strokes with anti-aliased edges on transparent paper, and a seal in colour.
    QImage invoice(1360, 793, QImage::Format_ARGB32);
    invoice.fill(Qt::transparent);
    {
        // The painter ends with this block, before the image is copied into the row.
        QPainter painter(&invoice);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(QFont(QStringLiteral("Sans"), 20));
        for (int line = 0; line < 20; ++line)
            painter.drawText(40, 60 + line * 35,
                             QStringLiteral("Item %1  Consulting services  %2.00").arg(line).arg(line * 7));
        painter.setPen(QPen(QColor(211, 47, 47), 6));
        painter.drawEllipse(QPointF(1100, 600), 120, 120);
    }
    QTest::addRow("invoice-like") << invoice;

    // No two neighbouring pixels alike.
    QImage noise(300, 200, QImage::Format_ARGB32);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator random(42);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    QTest::addRow("noise") << noise;

    // Runs of every length from 1 to 270 pixels, around deflate's longest copy of 258 bytes.
    QImage runs(4000, 3, QImage::Format_ARGB32);
    int x = 0;
    for (int length = 1; x < runs.width(); length = length % 270 + 1)
        for (int i = 0; i < length && x < runs.width(); ++i, ++x)
            for (int y = 0; y < runs.height(); ++y)
                runs.setPixel(x, y, qRgba(length, length * 3, 255 - length, length % 2 ? 255 : 0));
    QTest::addRow("runs of every length") << runs;

    QImage one(1, 1, QImage::Format_ARGB32);
    // Four different channel values, so channels in the wrong order would show: the streams must
    // hold 1, 2, 3 and 4.
    one.fill(QColor(1, 2, 3, 4));
    QTest::addRow("one pixel") << one;
}

void TestPageImage::planesReadBackExactly() {
    QFETCH(QImage, image);
    const PageImage encoded = PageImage::encode(image);
    QCOMPARE(encoded.width(), image.width());
    QCOMPARE(encoded.height(), image.height());

    // The blank page has 1190 * 1683 = 2002770 pixels, so its colour plane is 6008310 bytes.
    const qsizetype pixels = qsizetype(image.width()) * image.height();
    const QByteArray rgb = inflateAll(encoded.rgbFlate(), pixels * 3);
    const QByteArray alpha = inflateAll(encoded.alphaFlate(), pixels);
    // A failed inflate yields an empty array, so the sizes are checked before the loop indexes
    // into it.
    QCOMPARE(rgb.size(), pixels * 3);
    QCOMPARE(alpha.size(), pixels);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // In the 300 pixel wide noise, pixel (2, 1) has i = 302 and its red byte is at 906.
            const qsizetype i = qsizetype(y) * image.width() + x;
            // Colour is compared under alpha 0 too, so the encoder may not drop it from
            // transparent pixels.
            if (uchar(rgb[3 * i]) != qRed(pixel) || uchar(rgb[3 * i + 1]) != qGreen(pixel) ||
                uchar(rgb[3 * i + 2]) != qBlue(pixel) || uchar(alpha[i]) != qAlpha(pixel))
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2 differs").arg(x).arg(y)));
        }
    }
    QCOMPARE(encoded.decode(), image);
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestPageImage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_page_image.moc"
