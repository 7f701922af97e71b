#pragma once

#include "image/ImageDecoder.h"

#include <QByteArray>
#include <QSizeF>

namespace tessavo {

// A picture as a one-page PDF of `points`, the picture filling the page. Throws std::exception from
// qpdf.
class ImagePdf {
public:
    static QByteArray write(const image::DecodedImage& picture, QSizeF points);
};

} // namespace tessavo
