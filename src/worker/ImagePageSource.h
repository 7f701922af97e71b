#pragma once

#include "PageSource.h"
#include "image/ImageDecoder.h"

#include <QByteArray>

#include <map>

namespace tessavo {

// A photo or scan (a multi-page TIFF has several pages), decoded under the image limits.
class ImagePageSource : public PageSource {
public:
    // Decodes the first picture: a file no reader knows, or one that breaks a limit, fails here.
    explicit ImagePageSource(QByteArray bytes);

    int pageCount() const override { return _pageCount; }
    // From the resolution the file states when it is plausible; otherwise as wide as an A4 sheet, so
    // that the fit rule sizes the picture as it would a PDF page of the same proportions: a photo of a
    // receipt prints as large as its half or its sheet allows.
    QSizeF pageSize(int page) override;
    QImage render(int page, QSize pixels) override;
    // The picture itself on the page: a JPEG as its own bytes, turned by its EXIF orientation; any other
    // picture losslessly (Flate) with its transparency.
    QByteArray pdf(int page) override;
    QString text(int) override { return {}; }

private:
    const image::DecodedImage& decoded(int page);

    QByteArray _bytes;
    int _pageCount = 1;
    std::map<int, image::DecodedImage> _pages;
};

} // namespace tessavo
