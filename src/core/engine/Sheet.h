#pragma once

#include "engine/Box.h"
#include "engine/PageImage.h"

#include <QList>

namespace tessavo {

// One page image drawn into its box on a sheet (the box already fitted to the image).
struct Placement {
    PageImage image;
    Box box;
};

// One A4 portrait sheet of a batch document: its images, drawn in order.
struct Sheet {
    QList<Placement> placements;
};

} // namespace tessavo
