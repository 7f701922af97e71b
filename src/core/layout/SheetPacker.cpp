#include "layout/SheetPacker.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessavo {

namespace {

// Sizes come from measured pages and sums of doubles: a piece exactly as wide as its room must fit.
constexpr double slack = 1e-6;

bool fitsIn(double width, double height, double roomWidth, double roomHeight) {
    return width <= roomWidth + slack && height <= roomHeight + slack;
}

bool usable(QSizeF size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
           size.height() > 0;
}

// Pieces of this size that an empty area holds in a grid, the gap between them.
qint64 gridCount(double width, double height, const PackOptions& options) {
    if (!fitsIn(width, height, options.area.width, options.area.height))
        return 0;
    const auto along = [&options](double room, double side) {
        return qint64(std::floor((room + options.gap + slack) / (side + options.gap)));
    };
    return along(options.area.width, width) * along(options.area.height, height);
}

// The largest scale at which a page of width x height fits in room (the fit rule, without its corner).
double fitFactor(double width, double height, double roomWidth, double roomHeight) {
    return std::min(roomWidth / width, roomHeight / height);
}

// A piece as the packer places it: the size it takes, and how it got it.
struct Block {
    double width = 0;
    double height = 0;
    bool turned = false;
    PieceScale scale = PieceScale::Actual;
    double factor = 1;
    bool mayTurn = false; // into a gap that takes it only the other way
};

Block blockOf(QSizeF size, const PackOptions& options) {
    const double w = size.width();
    const double h = size.height();
    Block block;
    if (!usable(size)) {
        block.scale = PieceScale::Sheet;
        block.factor = 0;
        return block;
    }
    const double halfHeight = (options.area.height - options.gap) / 2;
    const bool upright = fitsIn(w, h, options.area.width, halfHeight);
    const bool turned = options.turn && fitsIn(h, w, options.area.width, halfHeight);
    if (upright || turned) {
        block.turned = !upright || (turned && gridCount(h, w, options) > gridCount(w, h, options));
        block.width = block.turned ? h : w;
        block.height = block.turned ? w : h;
        block.mayTurn = options.turn;
        return block;
    }
    const bool small = w <= 500 || h <= 500;
    block.scale = small ? PieceScale::Half : PieceScale::Sheet;
    const double roomHeight = small ? halfHeight : options.area.height;
    const double uprightFactor = fitFactor(w, h, options.area.width, roomHeight);
    const double turnedFactor = fitFactor(h, w, options.area.width, roomHeight);
    block.turned = options.turn && turnedFactor > uprightFactor;
    block.factor = block.turned ? turnedFactor : uprightFactor;
    block.width = (block.turned ? h : w) * block.factor;
    block.height = (block.turned ? w : h) * block.factor;
    return block;
}

// Free room on a sheet. Room of a row, right of its pieces, keeps the row's height for the next ones;
// any other room (a sheet's, or what a row leaves under a shorter piece) is filled in rows.
struct Room {
    Box box;
    bool inRow = false;
};

struct OpenSheet {
    PackedSheet sheet;
    QList<Room> rooms; // top to bottom and left to right
    bool full = false;
    std::optional<Box> lastInOrder; // the box of the last piece put here that keeps its order
};

bool readsBefore(const Room& a, const Room& b) {
    return a.box.top < b.box.top - slack || (a.box.top <= b.box.top + slack && a.box.left < b.box.left);
}

// Puts a block of width x height at the top-left corner of rooms[at]. In room filled in rows, the block
// starts a row as tall as itself: the room right of it is the rest of that row, the room below it is
// as wide as the room. In a row, the rest of the row keeps the row's height, and the room under the
// block is as wide as the block.
void occupy(OpenSheet& open, qsizetype at, double width, double height, double gap) {
    const Room room = open.rooms.takeAt(at);
    const Box& b = room.box;
    const double rowHeight = room.inRow ? b.height : height;
    const double belowWidth = room.inRow ? width : b.width;
    const Room right{Box{b.left + width + gap, b.top, b.width - width - gap, rowHeight}, true};
    const Room below{Box{b.left, b.top + height + gap, belowWidth, b.height - height - gap}, false};
    for (const Room& rest : {right, below}) {
        if (rest.box.width <= slack || rest.box.height <= slack)
            continue;
        open.rooms.insert(std::lower_bound(open.rooms.begin(), open.rooms.end(), rest, readsBefore), rest);
    }
}

// The first room of `open` that takes the block, and whether it must be turned for it. With `after`,
// only a room that reads after that box (below it, or level with it and right of it) will do.
std::optional<std::pair<qsizetype, bool>> roomFor(const OpenSheet& open, const Block& block,
                                                  const std::optional<Box>& after = std::nullopt) {
    for (qsizetype i = 0; i < open.rooms.size(); ++i) {
        const Box& room = open.rooms.at(i).box;
        if (after && readsBefore(open.rooms.at(i), Room{*after, false}))
            continue;
        if (fitsIn(block.width, block.height, room.width, room.height))
            return std::pair{i, false};
        if (block.mayTurn && fitsIn(block.height, block.width, room.width, room.height))
            return std::pair{i, true};
    }
    return std::nullopt;
}

PackedPiece placeIn(OpenSheet& open, qsizetype at, qsizetype index, const Block& block, bool turnAgain,
                    double gap) {
    const Box& room = open.rooms.at(at).box;
    PackedPiece piece;
    piece.index = index;
    piece.turned = block.turned != turnAgain;
    piece.scale = block.scale;
    piece.factor = block.factor;
    const double width = turnAgain ? block.height : block.width;
    const double height = turnAgain ? block.width : block.height;
    piece.box = Box{room.left, room.top, width, height};
    occupy(open, at, width, height, gap);
    return piece;
}

// The first straight cut across `area` that parts boxes, rows first: where it runs, and the boxes before
// it (top or left) and after it.
struct Cut {
    QLineF line;
    Box before;
    Box after;
    QList<Box> first;
    QList<Box> second;
};

std::optional<Cut> firstCut(QList<Box> boxes, const Box& area, bool across) {
    const auto start = [across](const Box& b) { return across ? b.top : b.left; };
    const auto end = [across](const Box& b) { return across ? b.top + b.height : b.left + b.width; };
    std::sort(boxes.begin(), boxes.end(),
              [&start](const Box& a, const Box& b) { return start(a) < start(b); });
    double reach = end(boxes.first());
    for (qsizetype i = 1; i < boxes.size(); ++i) {
        if (start(boxes.at(i)) >= reach - slack) {
            const double at = (reach + start(boxes.at(i))) / 2;
            Cut cut;
            cut.first = boxes.mid(0, i);
            cut.second = boxes.mid(i);
            if (across) {
                cut.line = QLineF(area.left, at, area.left + area.width, at);
                cut.before = Box{area.left, area.top, area.width, at - area.top};
                cut.after = Box{area.left, at, area.width, area.top + area.height - at};
            } else {
                cut.line = QLineF(at, area.top, at, area.top + area.height);
                cut.before = Box{area.left, area.top, at - area.left, area.height};
                cut.after = Box{at, area.top, area.left + area.width - at, area.height};
            }
            return cut;
        }
        reach = std::max(reach, end(boxes.at(i)));
    }
    return std::nullopt;
}

void collectCuts(const QList<Box>& boxes, const Box& area, QList<QLineF>& cuts) {
    if (boxes.size() < 2)
        return;
    std::optional<Cut> cut = firstCut(boxes, area, true);
    if (!cut)
        cut = firstCut(boxes, area, false);
    if (!cut)
        return;
    cuts.append(cut->line);
    collectCuts(cut->first, cut->before, cuts);
    collectCuts(cut->second, cut->after, cuts);
}

} // namespace

struct SheetPackerState {
    PackOptions options;
    QList<OpenSheet> sheets; // those still open, oldest first
    qsizetype next = 0;      // the index of the next piece
};

SheetPacker::SheetPacker(const PackOptions& options)
    : _state(std::make_unique<SheetPackerState>()) {
    _state->options = options;
}

SheetPacker::~SheetPacker() = default;
SheetPacker::SheetPacker(SheetPacker&&) noexcept = default;
SheetPacker& SheetPacker::operator=(SheetPacker&&) noexcept = default;

QList<PackedSheet> SheetPacker::add(QSizeF size, bool inOrder) {
    const PackOptions& options = _state->options;
    QList<OpenSheet>& sheets = _state->sheets;
    const qsizetype index = _state->next++;
    const Block block = blockOf(size, options);
    if (block.scale == PieceScale::Sheet) {
        OpenSheet alone;
        alone.full = true;
        PackedPiece piece;
        piece.index = index;
        piece.turned = block.turned;
        piece.scale = block.scale;
        piece.factor = block.factor;
        piece.box = Box{options.area.left, options.area.top, block.width, block.height};
        alone.sheet.pieces.append(piece);
        sheets.append(alone);
        return _closeOld();
    }
    for (qsizetype s = inOrder ? sheets.size() - 1 : 0; s >= 0 && s < sheets.size(); ++s) {
        OpenSheet& open = sheets[s];
        if (open.full)
            continue;
        if (const auto room = roomFor(open, block, inOrder ? open.lastInOrder : std::nullopt)) {
            open.sheet.pieces.append(placeIn(open, room->first, index, block, room->second, options.gap));
            if (inOrder)
                open.lastInOrder = open.sheet.pieces.constLast().box;
            return {};
        }
    }
    OpenSheet fresh;
    fresh.rooms.append(Room{options.area, false});
    fresh.sheet.pieces.append(placeIn(fresh, 0, index, block, false, options.gap));
    if (inOrder)
        fresh.lastInOrder = fresh.sheet.pieces.constLast().box;
    sheets.append(fresh);
    return _closeOld();
}

QList<PackedSheet> SheetPacker::_closeOld() {
    const int open = _state->options.openSheets;
    if (open <= 0 || _state->sheets.size() <= open)
        return {};
    return _take(_state->sheets.size() - open);
}

QList<PackedSheet> SheetPacker::finish() {
    return _take(_state->sheets.size());
}

QList<PackedSheet> SheetPacker::_take(qsizetype count) {
    QList<PackedSheet> result;
    result.reserve(count);
    for (qsizetype s = 0; s < count; ++s) {
        OpenSheet open = _state->sheets.takeFirst();
        QList<Box> boxes;
        for (const PackedPiece& piece : std::as_const(open.sheet.pieces))
            boxes.append(piece.box);
        open.sheet.cuts = cutsBetween(boxes, _state->options.area);
        result.append(std::move(open.sheet));
    }
    return result;
}

QList<PackedSheet> SheetPacker::pack(const QList<QSizeF>& pieces, const PackOptions& options) {
    SheetPacker packer(options);
    QList<PackedSheet> result;
    for (const QSizeF& piece : pieces)
        result += packer.add(piece);
    result += packer.finish();
    return result;
}

QList<QLineF> SheetPacker::cutsBetween(const QList<Box>& boxes, const Box& area) {
    QList<QLineF> cuts;
    collectCuts(boxes, area, cuts);
    return cuts;
}

} // namespace tessavo
