#pragma once

#include <QImage>
#include <QRect>

namespace tessavo::image {

// The near-white margins of a scan, for the option that trims them before the picture is placed.
class WhiteBorderTrim {
public:
    // The smallest box outside which every row and column is near white: each channel at least
    // `threshold`, except at most one pixel in 200 (dust, scanner noise). The whole image when it is
    // white throughout, or has no such border.
    static QRect contentBox(const QImage& image, int threshold = 235);
};

} // namespace tessavo::image
