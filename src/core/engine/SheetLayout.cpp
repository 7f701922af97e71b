#include "engine/SheetLayout.h"

namespace tessavo {

QList<Box> sheetBoxes(SheetLayout layout) {
    const Box top{0, 0, a4::width, a4::halfHeight};
    switch (layout) {
    case SheetLayout::Full:
        return {Box{0, 0, a4::width, a4::height}};
    case SheetLayout::Pair:
        return {top, Box{0, a4::halfHeight, a4::width, a4::halfHeight}};
    case SheetLayout::Lone:
        return {top};
    }
    return {};
}

} // namespace tessavo
