#pragma once

#include "engine/Box.h"
#include "engine/PageImage.h"
#include "engine/VectorPage.h"

#include <QList>

#include <variant>

namespace tessavo {

// One page drawn into its box on a sheet (the box already fitted to the page, turned or not): a render,
// or the page itself as vectors.
struct Placement {
    std::variant<PageImage, VectorPage> page;
    Box box;
    // A quarter turn counter-clockwise, as a landscape page comes out of a printer: the page's top edge
    // lies along the box's left edge.
    bool turned = false;
};

// One A4 portrait sheet of a batch document: its pages, drawn in order.
struct Sheet {
    QList<Placement> placements;
    // A thin dashed line across the middle of the sheet, kept off every placement's box.
    bool cutLine = false;
};

} // namespace tessavo
