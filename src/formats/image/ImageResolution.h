#pragma once

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace tessavo::image {

// The resolution a picture file states in its own header, in dots per inch: PNG's pHYs, JPEG's JFIF
// density, BMP's pixels per metre. Qt fills a default where the file says nothing, so the file is asked.
class ImageResolution {
public:
    // `format` as QImageReader names it ("png", "jpeg", "bmp"). Nothing when the file states none (or
    // only an aspect ratio).
    static std::optional<QSizeF> stated(const QByteArray& bytes, const QByteArray& format);
    // Whether a stated resolution can be believed for the size on paper.
    static bool plausible(const QSizeF& dpi) {
        return dpi.width() >= 72 && dpi.width() <= 1200 && dpi.height() >= 72 && dpi.height() <= 1200;
    }
};

} // namespace tessavo::image
