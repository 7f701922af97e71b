/*
 * Makes picture files in memory. picture() paints an image and encode() turns it into file bytes;
 * the two JPEG functions then insert or overwrite header bytes, while multiPageTiff() writes its
 * whole file by hand.
 */
#include "support/PictureFiles.h"

#include <QBuffer>

namespace tessavo::testing {

namespace {
constexpr double metresPerInch = 0.0254;
}

QImage picture(QSize size, double dpiX, double dpiY) {
    // Blue, with a red block in the top-left corner: where it ends up shows how the picture was turned.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Half the height but a quarter of the width: 4 x 8 pixels of a 16 x 16 picture.
    for (int y = 0; y < size.height() / 2; ++y)
        for (int x = 0; x < size.width() / 4; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    image.setDotsPerMeterX(qRound(dpiX / metresPerInch));
    image.setDotsPerMeterY(qRound(dpiY / metresPerInch));
    return image;
}

QByteArray encode(const QImage& image, const char* format) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, 95))
        qFatal("cannot write %s", format);
    return buffer.data();
}

// An EXIF block carrying only the orientation, placed after the JPEG's first marker.
QByteArray withOrientation(QByteArray jpeg, int orientation) {
    QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 32);
    // Low byte of the big-endian orientation value at offsets 24 and 25.
    exif[25] = char(orientation);
    // The segment length counts its own two bytes: 34 here.
    const quint16 length = quint16(exif.size() + 2);
    const QByteArray segment = QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + exif;
    return jpeg.insert(2, segment);
}

QByteArray jpegClaiming(quint16 width, quint16 height) {
    QByteArray jpeg = encode(picture({16, 16}), "JPEG");
    // Relies on a baseline JPEG; after marker, length and precision, the height comes before the
    // width.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xff);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xff);
    return jpeg;
}

QByteArray multiPageTiff(const QList<quint8>& greys) {
    QByteArray out("II*\0", 4);
    auto u16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)), u16(quint16(v >> 16)); };
    u32(8);
    for (qsizetype page = 0; page < greys.size(); ++page) {
        // Offset of the pixels, just past this page's directory of 114 bytes: 122 for the first
        // page, whose successor starts at 138.
        const quint32 data = quint32(out.size()) + 2 + 9 * 12 + 4;
        const quint32 next = page + 1 < greys.size() ? data + 16 : 0;
        u16(9);
        const quint32 entries[9][2] = {{256, 4},    {257, 4}, {258, 8}, {259, 1}, {262, 1},
                                       {273, data}, {277, 1}, {278, 4}, {279, 16}};
        for (const auto& e : entries) {
            u16(quint16(e[0]));
            // A SHORT may still be written as 32 bits: in little-endian order its value comes
            // first.
            u16(e[0] == 273 || e[0] == 279 ? 4 : 3); // LONG for offsets and counts, else SHORT
            u32(1);
            u32(e[1]);
        }
        u32(next);
        out.append(QByteArray(16, char(greys[page])));
    }
    return out;
}

} // namespace tessavo::testing
