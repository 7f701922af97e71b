#pragma once

#include "geometry/Box.h"
#include "protocol/PageImage.h"
#include "protocol/VectorPage.h"

#include <QLineF>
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
    // Thin dashed lines where the sheet is cut, from the sheet's top-left corner in points like the boxes;
    // kept off every placement's box.
    QList<QLineF> cutLines;
};

} // namespace tessavo
