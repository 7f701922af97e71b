#pragma once

#include "geometry/A4.h"
#include "geometry/Box.h"
#include "geometry/SheetOptions.h"

namespace tessavo {

// Four millimetres in points: room for a pair of scissors between two pieces.
inline constexpr double defaultPackGap = 4 * 72 / 25.4;

// What the packer may use of a sheet.
struct PackOptions {
    // The part of the sheet the printer prints: the whole A4 sheet unless margins are kept.
    Box area{0, 0, a4::width, a4::height};
    // Between two pieces, in points; none between a piece and the area's edge.
    double gap = defaultPackGap;
    // A piece may be turned by a quarter when that lets more fit.
    bool turn = false;
    // How many of the latest sheets still take pieces into their gaps; 0: every sheet. A caller that
    // sends sheets out as it goes closes the ones it has sent.
    int openSheets = 0;

    // How a run with these sheet options packs (their margins read already), and its plan with it: a
    // few sheets stay open for later pieces, so that a run holds a few sheets' pages, not the list's.
    static PackOptions forRun(const SheetOptions& options) {
        PackOptions pack;
        pack.area = options.area();
        pack.turn = options.turnPages;
        pack.openSheets = 5;
        return pack;
    }
};

} // namespace tessavo
