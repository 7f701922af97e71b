#pragma once

#include "geometry/A4.h"
#include "geometry/Box.h"

#include <QList>

namespace tessavo {

// The three ways one A4 sheet carries invoice images.
enum class SheetLayout {
    Full, // one large invoice over the whole sheet
    Pair, // two small invoices, top half then bottom half
    Lone, // one small invoice in the top half; the bottom half stays blank
};

// The image boxes of a layout, in the order the images are given: Full and Lone have one, Pair two. They
// divide `area` (the sheet less its margins): Full takes all of it, Pair and Lone its halves.
QList<Box> sheetBoxes(SheetLayout layout, const Box& area = Box{0, 0, a4::width, a4::height});

} // namespace tessavo
