/*
 * Fits pixel sizes into boxes measured in points by comparing ratios, with no state and no
 * rounding.
 */
#include "geometry/Box.h"

#include <algorithm>

namespace tessavo {

Box fitTopLeft(int pixelWidth, int pixelHeight, const Box& box) {
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return Box{box.left, box.top, 0, 0};
    const double w = pixelWidth;
    const double h = pixelHeight;
    // A relatively narrower image is limited by the height: 100 x 200 pixels in a 300 x 400 box
    // give 200 x 400.
    if (w / h < box.width / box.height)
        return Box{box.left, box.top, box.height * w / h, box.height};
    return Box{box.left, box.top, box.width, box.width * h / w};
}

bool turnsLarger(int pixelWidth, int pixelHeight, const Box& box) {
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return false;
    const double w = pixelWidth;
    const double h = pixelHeight;
    const double upright = std::min(box.width / w, box.height / h);
    const double turned = std::min(box.width / h, box.height / w);
    return turned > upright;
}

} // namespace tessavo
