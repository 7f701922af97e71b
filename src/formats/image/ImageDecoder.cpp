/*
 * Decodes a picture from memory under pixel and memory limits and works out its size on paper.
 * decode() first checks format, page and stated size, then decodes, then checks the real size, so
 * an oversized picture is usually refused before its pixels are unpacked. The resolution comes
 * from the file's header through ImageResolution, or for TIFF from the decoded image. Each refusal
 * is an ImageError with its cause.
 */
#include "image/ImageDecoder.h"

#include "image/ImageError.h"
#include "image/ImageResolution.h"

#include <QBuffer>
#include <QImageReader>

namespace tessavo::image {

namespace {

// libjpeg fills a cut-off scan with grey and calls it a success; a JPEG without its end marker after its
// last scan is refused instead.
bool jpegEndsProperly(const QByteArray& bytes) {
    // The last markers count, since an embedded thumbnail has its own: in a file cut off within
    // the main scan, the thumbnail's end marker lies before the last scan marker and does not
    // pass.
    const qsizetype end = bytes.lastIndexOf(QByteArrayView("\xff\xd9", 2));
    const qsizetype scan = bytes.lastIndexOf(QByteArrayView("\xff\xda", 2));
    return end >= 0 && end > scan;
}

// PDF readers show a four-channel (Adobe CMYK) JPEG in negative unless told how; such a JPEG is placed
// as decoded pixels instead of its own bytes.
bool jpegHasThreeChannelsAtMost(const QByteArray& bytes) {
    // Walks the segments after the two-byte start marker to the frame header, whose markers are C0
    // to CF without C4, C8 and CC. Its channel count sits at offset 9, after marker (2), length
    // (2), precision (1), height (2) and width (2).
    qsizetype p = 2;
    while (p + 10 <= bytes.size() && quint8(bytes[p]) == 0xff) {
        const quint8 marker = quint8(bytes[p + 1]);
        const int length = (quint8(bytes[p + 2]) << 8) | quint8(bytes[p + 3]);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return quint8(bytes[p + 9]) <= 3;
        // The length counts its own two bytes but not the marker's.
        p += 2 + length;
    }
    // No frame header found: the caller then leaves jpegBytes empty and the decoded pixels serve.
    return false;
}

// Qt's flags for each transformation that swaps width and height, 270 degrees included, contain
// the Rotate90 bit.
bool transposes(QImageIOHandler::Transformations t) {
    return t & QImageIOHandler::TransformationRotate90;
}

} // namespace

DecodedImage ImageDecoder::decode(const QByteArray& bytes, int page, const ImageLimits& limits) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(limits.allocationLimitMb);
    reader.setAutoTransform(true);
    DecodedImage out;
    out.format = reader.format();
    if (out.format.isEmpty() || !reader.canRead())
        throw ImageError(ImageErrorCause::UnknownFormat,
                         QStringLiteral("not a picture: %1").arg(reader.errorString()));
    // Qt reports 0 when a format cannot count its pictures; one is assumed then.
    out.pageCount = std::max(1, reader.imageCount());
    if (page < 0 || page >= out.pageCount || (page > 0 && !reader.jumpToImage(page)))
        throw ImageError(ImageErrorCause::Damaged, QStringLiteral("no picture %1 in the file").arg(page + 1));
    const QSize size = reader.size();
    // Widened before multiplying, so large sides cannot overflow an int. With the default cap of
    // 104857600 pixels, 12000 x 9000 is refused.
    if (size.isValid() && qint64(size.width()) * size.height() > limits.maxPixels)
        throw ImageError(ImageErrorCause::TooLarge,
                         QStringLiteral("a picture of %1 x %2 pixels").arg(size.width()).arg(size.height()));
    if ((out.format == "jpeg" || out.format == "jpg") && !jpegEndsProperly(bytes))
        throw ImageError(ImageErrorCause::Truncated, QStringLiteral("the JPEG file is cut short"));
    if (!reader.read(&out.image) || out.image.isNull()) {
        // Invalid data is also what Qt reports when the allocation limit stops it, so the size at
        // 4 bytes a pixel decides which cause is named.
        const bool tooLarge =
            reader.error() == QImageReader::InvalidDataError && size.isValid() &&
            qint64(size.width()) * size.height() * 4 > (qint64(limits.allocationLimitMb) << 20);
        throw ImageError(tooLarge ? ImageErrorCause::TooLarge : ImageErrorCause::Damaged,
                         QStringLiteral("cannot decode the picture: %1").arg(reader.errorString()));
    }
    // Checked again because a format may not state its size before decoding.
    if (qint64(out.image.width()) * out.image.height() > limits.maxPixels)
        throw ImageError(
            ImageErrorCause::TooLarge,
            QStringLiteral("a picture of %1 x %2 pixels").arg(out.image.width()).arg(out.image.height()));
    out.transformation = reader.transformation();

    std::optional<QSizeF> dpi = ImageResolution::stated(bytes, out.format);
    if (!dpi && out.format == "tiff") {
        // Qt's TIFF reader sets the resolution only when the file states one; else the default stays.
        const QImage plain(1, 1, QImage::Format_Mono);
        // 11811 dots per metre times 0.0254 gives about 300 dpi. A file that states exactly the
        // default looks like one that states nothing.
        if (out.image.dotsPerMeterX() != plain.dotsPerMeterX() ||
            out.image.dotsPerMeterY() != plain.dotsPerMeterY())
            dpi = QSizeF(out.image.dotsPerMeterX() * 0.0254, out.image.dotsPerMeterY() * 0.0254);
    }
    if (dpi && ImageResolution::plausible(*dpi)) {
        // The header describes the stored picture, but the image is already turned, so the two
        // resolutions swap with the sides.
        if (transposes(out.transformation))
            dpi->transpose();
        // 2480 pixels at 300 dpi make 595.2 points.
        out.sizePoints =
            QSizeF(out.image.width() * 72.0 / dpi->width(), out.image.height() * 72.0 / dpi->height());
    }
    if ((out.format == "jpeg" || out.format == "jpg") && jpegHasThreeChannelsAtMost(bytes))
        out.jpegBytes = bytes;
    return out;
}

} // namespace tessavo::image
