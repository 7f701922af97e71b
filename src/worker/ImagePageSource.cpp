/*
 * Serves the pages of one picture file from the bytes it holds, decoding them on demand. Sizing,
 * rendering and PDF output all go through decoded(), which caches its results and turns a
 * decoder's error into a PdfError. The constructor decodes page 0, which also gives the page
 * count.
 */
#include "ImagePageSource.h"

#include "ImagePdf.h"
#include "geometry/A4.h"
#include "protocol/PdfError.h"
#include "image/ImageError.h"

namespace tessavo {

namespace {

PdfError translated(const image::ImageError& e) {
    PdfCause cause = PdfCause::ImageUnreadable;
    switch (e.cause()) {
    case image::ImageErrorCause::TooLarge:
        cause = PdfCause::ImageTooLarge;
        break;
    case image::ImageErrorCause::Truncated:
        cause = PdfCause::Incomplete;
        break;
    case image::ImageErrorCause::UnknownFormat:
    case image::ImageErrorCause::Damaged:
        break;
    }
    return PdfError(cause, QString::fromUtf8(e.what()), QString());
}

} // namespace

ImagePageSource::ImagePageSource(QByteArray bytes)
    : _bytes(std::move(bytes)) {
    _pageCount = decoded(0).pageCount;
}

// The constructor's page 0 sorts first in the map and stays; at most one later page sits beside
// it, so asking for page 3 drops page 2. A reference to a later page lasts only until another is
// decoded.
const image::DecodedImage& ImagePageSource::decoded(int page) {
    auto found = _pages.find(page);
    if (found != _pages.end())
        return found->second;
    // One picture at a time: a multi-page scan is not held whole in memory.
    if (!_pages.empty() && page != 0)
        _pages.erase(std::next(_pages.begin()), _pages.end());
    try {
        return _pages.emplace(page, image::ImageDecoder::decode(_bytes, page)).first->second;
    } catch (const image::ImageError& e) {
        throw translated(e);
    }
}

QSizeF ImagePageSource::pageSize(int page) {
    const image::DecodedImage& picture = decoded(page);
    if (picture.sizePoints)
        return *picture.sizePoints;
    const QSizeF pixels = picture.image.size();
    // 1000 by 1500 pixels give a height of 1.5 times the A4 width.
    return QSizeF(a4::width, a4::width * pixels.height() / pixels.width());
}

QImage ImagePageSource::render(int page, QSize pixels) {
    const QImage& picture = decoded(page).image;
    QImage scaled = picture.size() == pixels
                        ? picture
                        : picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray ImagePageSource::pdf(int page) {
    // Sized outside the try, so that a decoding failure keeps the cause translated() chose;
    // decoded() below then finds the page cached.
    const QSizeF points = pageSize(page);
    try {
        return ImagePdf::write(decoded(page), points);
    } catch (const std::exception& e) {
        throw PdfError(PdfCause::ImageUnreadable,
                       QStringLiteral("cannot write the picture as PDF: %1").arg(QString::fromUtf8(e.what())),
                       QString());
    }
}

} // namespace tessavo
