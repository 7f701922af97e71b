/*
 * Reads the stated resolution straight from the bytes of a PNG, JPEG or BMP and converts it to
 * dots per inch. stated() picks the parser by format name; each checks the file's size before it
 * reads a field and returns nothing when no usable value is found. Other formats give nothing, and
 * ImageDecoder handles TIFF itself.
 */
#include "image/ImageResolution.h"

namespace tessavo::image {

namespace {

constexpr double inchesPerMetre = 39.3700787;

// Each byte passes through quint8, as a signed char above 0x7f would otherwise spread its sign
// over the higher bits. The caller checks the bounds.
quint32 be32(const QByteArray& b, qsizetype at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}
quint16 be16(const QByteArray& b, qsizetype at) {
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}
qint32 le32(const QByteArray& b, qsizetype at) {
    return qint32(quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) |
                  (quint32(quint8(b[at + 2])) << 16) | (quint32(quint8(b[at + 3])) << 24));
}

std::optional<QSizeF> png(const QByteArray& b) {
    // Chunks up to the first IDAT; pHYs must come before it.
    qsizetype p = 8;
    while (p + 12 <= b.size()) {
        const quint32 length = be32(b, p);
        const QByteArray type = b.mid(p + 4, 4);
        // A length beyond the file's size is broken, and following it would lead nowhere.
        if (type == "IDAT" || length > quint32(b.size()))
            break;
        if (type == "pHYs" && length >= 9 && p + 8 + 9 <= b.size()) {
            if (quint8(b[p + 16]) != 1)
                return std::nullopt; // an aspect ratio only
            // 11811 pixels per metre come out as about 300 dpi.
            return QSizeF(be32(b, p + 8) / inchesPerMetre, be32(b, p + 12) / inchesPerMetre);
        }
        // 12 is the length field, type and checksum, 4 bytes each.
        p += 12 + qsizetype(length);
    }
    return std::nullopt;
}

std::optional<QSizeF> jpeg(const QByteArray& b) {
    qsizetype p = 2;
    while (p + 4 <= b.size() && quint8(b[p]) == 0xff) {
        const quint8 marker = quint8(b[p + 1]);
        const quint16 length = be16(b, p + 2);
        // A length counts its own two bytes, so less than 2 is broken; after the scan marker no
        // more header segments are looked for.
        if (marker == 0xda || length < 2)
            break;
        if (marker == 0xe0 && length >= 14 && p + 4 + 12 <= b.size() &&
            b.mid(p + 4, 5) == QByteArray("JFIF\0", 5)) {
            // After the 5-byte name and 2-byte version come the unit and two 16-bit densities.
            // Unit 1 is per inch, 2 per centimetre (118 gives about 300 dpi); otherwise the values
            // are only a ratio.
            const quint8 units = quint8(b[p + 11]);
            const double x = be16(b, p + 12), y = be16(b, p + 14);
            if (units == 1)
                return QSizeF(x, y);
            if (units == 2)
                return QSizeF(x * 2.54, y * 2.54);
            return std::nullopt;
        }
        p += 2 + length;
    }
    return std::nullopt;
}

std::optional<QSizeF> bmp(const QByteArray& b) {
    // The info header starts at byte 14 with its own size; one under 40 bytes has no resolution
    // fields, which end at byte 46.
    if (b.size() < 46 || le32(b, 14) < 40)
        return std::nullopt;
    const qint32 x = le32(b, 38), y = le32(b, 42);
    if (x <= 0 || y <= 0)
        return std::nullopt;
    return QSizeF(x / inchesPerMetre, y / inchesPerMetre);
}

} // namespace

std::optional<QSizeF> ImageResolution::stated(const QByteArray& bytes, const QByteArray& format) {
    if (format == "png")
        return png(bytes);
    if (format == "jpeg" || format == "jpg")
        return jpeg(bytes);
    if (format == "bmp")
        return bmp(bytes);
    return std::nullopt;
}

} // namespace tessavo::image
