#pragma once

#include "layout/PackOptions.h"
#include "layout/PackedSheet.h"

#include <QList>
#include <QSizeF>

#include <memory>

namespace tessavo {

// Packs pieces (page sizes in points) onto A4 sheets, fewest sheets first, without scaling a small one.
//
// A piece that fits at 100 % in half the area (the area's width, half its height less a gap; turned
// when turning is on) is placed at its size, as many to a sheet as fit with the gap between them. A
// small invoice (a side of at most 500 points) too large for that takes the room of a half at the fit
// rule; any other page gets a sheet alone at the fit rule, as without packing.
//
// Pieces are arranged in guillotine rows: a piece starts a row at the left edge of the room left below
// the rows above, the row as tall as the piece; the room right of it takes the next pieces of the row,
// and the room under a shorter piece of a row takes pieces small enough for it. So straight cuts, edge
// to edge of the part they divide, part every piece from the others.
//
// Order: each piece, in list order, goes into the first sheet (of those open) with room for it, the
// room read top to bottom and left to right; a new sheet only when none has room. So a piece may move
// forward into a gap of an earlier sheet, never back past a later one.
//
// Turning: a piece at 100 % is turned when a sheet holds more of it turned than upright, and is turned
// into a gap that takes it only that way; a fitted one is turned when that draws it larger. Pieces
// whose sides are not positive finite numbers get a sheet alone with an empty box.
//
// A run packs its pages as they come: add() places one and hands back the sheets that no later piece
// can go on any more (those beyond the options' openSheets), finish() the rest. pack() does the same for
// a whole list.
struct SheetPackerState;

class SheetPacker {
public:
    explicit SheetPacker(const PackOptions& options = {});
    ~SheetPacker();
    SheetPacker(SheetPacker&&) noexcept;
    SheetPacker& operator=(SheetPacker&&) noexcept;

    // Places the next piece (PackedPiece::index counts the pieces added, from 0) and returns the sheets
    // it closes, oldest first. A piece `inOrder` goes only on the newest sheet, in a room that reads after
    // the last piece put there in order, else on a new sheet: the pages of one file stay in their order,
    // on the same or consecutive sheets.
    QList<PackedSheet> add(QSizeF piece, bool inOrder = false);
    // The sheets still open, oldest first; the packer is left with none (the index goes on).
    QList<PackedSheet> finish();

    static QList<PackedSheet> pack(const QList<QSizeF>& pieces, const PackOptions& options = {});

    // The straight cuts that part the boxes within `area`, as pack() gives them: rows before columns,
    // each through the middle of its gap. Empty for fewer than two boxes; boxes that no straight cut
    // parts get none between them.
    static QList<QLineF> cutsBetween(const QList<Box>& boxes, const Box& area);

private:
    QList<PackedSheet> _closeOld();
    QList<PackedSheet> _take(qsizetype count);

    std::unique_ptr<SheetPackerState> _state;
};

} // namespace tessavo
