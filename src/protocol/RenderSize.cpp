/*
 * Converts page sizes from points to pixels and words the refusal of a render beyond the limits.
 */
#include "protocol/RenderSize.h"

#include <algorithm>
#include <cmath>

namespace tessavo {

QSize RenderSize::of(QSizeF points, double scale) {
    const double width = points.width() * scale;
    const double height = points.height() * scale;
    // Clamp before converting: a double beyond int's range does not convert.
    if (!std::isfinite(width) || !std::isfinite(height))
        return {};
    // At scale 2, 595.28 x 841.89 points give 1190 x 1683 pixels; a side of 20000 points would be
    // 40000 and comes out as 32768, which accepted() refuses.
    const auto truncate = [](double v) { return int(std::trunc(std::clamp(v, -1.0, double(maxSide) + 1))); };
    return QSize(truncate(width), truncate(height));
}

QString RenderSize::refusal(int page, QSize pixels) {
    return QStringLiteral("page %1 is too large to render: %2 x %3 pixels, more than %4 million pixels")
        .arg(page + 1)
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(maxPixels / 1'000'000);
}

} // namespace tessavo
