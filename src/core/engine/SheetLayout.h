#pragma once

#include "engine/Box.h"

#include <QList>

namespace tessavo {

// A4 portrait in PDF points (1/72 inch).
namespace a4 {
inline constexpr double width = 595.275590551181;
inline constexpr double height = 841.8897637795275;
inline constexpr double halfHeight = 420.94488188976374;
} // namespace a4

// The three ways one A4 sheet carries invoice images.
enum class SheetLayout {
    Full, // one large invoice over the whole sheet
    Pair, // two small invoices, top half then bottom half
    Lone, // one small invoice in the top half; the bottom half stays blank
};

// The image boxes of a layout, in the order the images are given: Full and Lone have one, Pair two.
QList<Box> sheetBoxes(SheetLayout layout);

} // namespace tessavo
