#pragma once

#include "geometry/SheetLayout.h"
#include "imposition/Lookahead.h"
#include "layout/PackedSheet.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessavo {

// One decision of a SheetRule: a log line, and the sheet it announces, if any.
struct SheetStep {
    QString line;
    // The pages of the sheet, in the order of its boxes; none: the line announces no sheet.
    QList<LookaheadPtr> pages;
    SheetLayout layout = SheetLayout::Full;
    // A sheet as the packer laid it out, pages[i] in the box of pieces[i]; none: `layout` gives the boxes.
    std::optional<PackedSheet> packed;
};

} // namespace tessavo
