#pragma once

#include "geometry/Box.h"

#include <QLineF>
#include <QList>

namespace tessavo {

// How a piece is drawn.
enum class PieceScale {
    Actual, // at 100 %: it fits in half the area
    Half,   // a small invoice too large for that: in half the area at the fit rule, as in a pair
    Sheet,  // a large page: a sheet alone, at the fit rule
};

// One piece on its sheet.
struct PackedPiece {
    qsizetype index = 0; // in the list that was packed
    Box box;             // where it is drawn; a turned piece's box is the turned page's
    bool turned = false; // a quarter turn counter-clockwise, as in Placement
    PieceScale scale = PieceScale::Actual;
    double factor = 1; // drawn size over the piece's size

    bool operator==(const PackedPiece&) const = default;
};

// A sheet of packed pieces, in the order they were placed, and the straight cuts that part them: each
// runs through the middle of a gap from one edge of the part it divides to the other.
struct PackedSheet {
    QList<PackedPiece> pieces;
    QList<QLineF> cuts;
};

} // namespace tessavo
