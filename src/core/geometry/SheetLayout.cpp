/*
 * Cuts the given area at half its height and returns the boxes that a layout uses, top before
 * bottom, without rounding.
 */
#include "geometry/SheetLayout.h"

namespace tessavo {

QList<Box> sheetBoxes(SheetLayout layout, const Box& area) {
    const double half = area.height / 2;
    const Box top{area.left, area.top, area.width, half};
    switch (layout) {
    case SheetLayout::Full:
        return {area};
    case SheetLayout::Pair:
        return {top, Box{area.left, area.top + half, area.width, half}};
    case SheetLayout::Lone:
        return {top};
    }
    return {};
}

} // namespace tessavo
