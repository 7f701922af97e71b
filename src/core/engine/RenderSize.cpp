#include "engine/RenderSize.h"

#include <algorithm>
#include <cmath>

namespace tessavo {

QSize RenderSize::of(QSizeF points, double scale) {
    const double width = points.width() * scale;
    const double height = points.height() * scale;
    // Clamp before converting: a double beyond int's range does not convert.
    if (!std::isfinite(width) || !std::isfinite(height))
        return {};
    const auto truncate = [](double v) { return int(std::trunc(std::clamp(v, -1.0, double(maxSide) + 1))); };
    return QSize(truncate(width), truncate(height));
}

} // namespace tessavo
