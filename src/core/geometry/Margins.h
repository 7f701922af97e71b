#pragma once

#include "geometry/Box.h"

#include <algorithm>

namespace tessavo {

// Room kept free at each edge of a sheet, in points.
struct Margins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static Margins uniform(double points) { return Margins{points, points, points, points}; }

    // `box` less the margins. Margins that meet leave an empty box where they meet, never one of
    // negative size.
    Box inside(const Box& box) const {
        const double width = std::max(0.0, box.width - left - right);
        const double height = std::max(0.0, box.height - top - bottom);
        return Box{box.left + std::min(left, box.width - width), box.top + std::min(top, box.height - height),
                   width, height};
    }

    bool operator==(const Margins&) const = default;
};

} // namespace tessavo
