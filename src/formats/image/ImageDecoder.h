#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSizeF>

#include <optional>

namespace tessavo::image {

// What a photo or scan may cost the worker that decodes it.
struct ImageLimits {
    qint64 maxPixels = qint64(100) << 20; // a 50-megapixel phone photo passes
    int allocationLimitMb = 512;          // QImageReader's own limit, checked before it allocates
};

// A photo or scan (JPEG, PNG, BMP, TIFF, WebP) decoded under the limits, ready to be measured and placed.
struct DecodedImage {
    QImage image;      // as it should look: EXIF orientation applied
    QByteArray format; // "jpeg", "png", "tiff", ...
    int pageCount = 1; // a multi-page TIFF has more
    // The size on paper, in points, from the resolution the file states when it lies between 72 and
    // 1200 dpi; nothing otherwise (the caller fits the picture like a PDF page of its aspect).
    std::optional<QSizeF> sizePoints;
    // For vector mode: the source JPEG, to be embedded as it is (DCT), turned by `transformation` to look
    // like `image`. Empty for other formats, whose decoded pixels are already lossless, and for CMYK JPEGs.
    QByteArray jpegBytes;
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
};

class ImageDecoder {
public:
    // `page`: which picture of a multi-page file. Throws ImageError.
    static DecodedImage decode(const QByteArray& bytes, int page = 0, const ImageLimits& limits = {});
};

} // namespace tessavo::image
