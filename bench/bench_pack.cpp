// The sheet packer against a simple reference: a first-fit shelf packer given the same pieces, each at
// the size and turn the packer chose for it (pages that need a sheet alone get one in both). Prints the
// sheets each uses on 20 tickets of 85 x 55 mm and on mixed piles of tickets, receipts and invoices
// (fixed seeds), with the sheets of pairs as without packing, and the packer's time on a pile of 10,000
// pieces. Usage: tessavo-bench-pack

#include "layout/SheetPacker.h"

#include <QElapsedTimer>
#include <QList>

#include <cstdio>
#include <random>

using namespace tessavo;

namespace {

constexpr double pointsPerMm = 72 / 25.4;

QSizeF mm(double width, double height) {
    return QSizeF(width * pointsPerMm, height * pointsPerMm);
}

// Rows of the shelves on each sheet; a piece goes on the first shelf of any sheet that takes it, else on
// a new shelf of the first sheet with room below, else on a new sheet.
struct Shelf {
    double height;
    double used; // width taken, gaps included
};
struct ShelfSheet {
    QList<Shelf> shelves;
    double usedHeight = 0;
    bool alone = false;
};

qsizetype shelfSheets(const QList<PackedSheet>& packed, qsizetype pieceCount, const PackOptions& options) {
    QList<PackedPiece> pieces(pieceCount);
    for (const PackedSheet& sheet : packed)
        for (const PackedPiece& piece : sheet.pieces)
            pieces[piece.index] = piece;
    const double areaWidth = options.area.width;
    const double areaHeight = options.area.height;
    const double gap = options.gap;
    QList<ShelfSheet> sheets;
    for (const PackedPiece& piece : pieces) {
        const double w = piece.box.width;
        const double h = piece.box.height;
        if (piece.scale == PieceScale::Sheet) {
            sheets.append(ShelfSheet{{}, areaHeight, true});
            continue;
        }
        bool placed = false;
        for (ShelfSheet& sheet : sheets) {
            if (sheet.alone)
                continue;
            for (Shelf& shelf : sheet.shelves) {
                if (h <= shelf.height + 1e-6 && shelf.used + gap + w <= areaWidth + 1e-6) {
                    shelf.used += gap + w;
                    placed = true;
                    break;
                }
            }
            if (placed)
                break;
        }
        for (qsizetype s = 0; s < sheets.size() && !placed; ++s) {
            ShelfSheet& sheet = sheets[s];
            const double top = sheet.shelves.isEmpty() ? 0 : sheet.usedHeight + gap;
            if (!sheet.alone && top + h <= areaHeight + 1e-6) {
                sheet.shelves.append(Shelf{h, w});
                sheet.usedHeight = top + h;
                placed = true;
            }
        }
        if (!placed)
            sheets.append(ShelfSheet{{Shelf{h, w}}, h, false});
    }
    return sheets.size();
}

QList<QSizeF> mixedPile(int count, unsigned seed) {
    std::mt19937 random(seed);
    const QList<QSizeF> kinds{
        mm(85, 55),   // parking and train tickets
        mm(87, 54),   // train tickets
        mm(57, 100),  // taxi receipts
        mm(80, 140),  // till receipts
        mm(80, 200),  // long till receipts
        mm(210, 140), // VAT invoices
        mm(241, 140), // VAT invoices of the old, wider size
        mm(210, 297), // A4 pages
    };
    const QList<int> weights{6, 3, 5, 3, 1, 4, 2, 1};
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    QList<QSizeF> pile;
    for (int i = 0; i < count; ++i)
        pile.append(kinds.at(pick(random)));
    return pile;
}

void compare(const char* name, const QList<QSizeF>& pieces, const PackOptions& options) {
    const QList<PackedSheet> packed = SheetPacker::pack(pieces, options);
    const qsizetype shelves = shelfSheets(packed, pieces.size(), options);
    qsizetype most = 0;
    qsizetype alone = 0;
    for (const PackedSheet& sheet : packed) {
        most = std::max(most, sheet.pieces.size());
        for (const PackedPiece& piece : sheet.pieces)
            alone += piece.scale == PieceScale::Sheet;
    }
    // Without packing: a sheet for each large page, a pair sheet for every two others.
    const qsizetype paired = alone + (pieces.size() - alone + 1) / 2;
    std::printf(
        "%-38s %5lld pieces  packer %4lld sheets (up to %2lld a sheet)  shelves %4lld  pairs %4lld  %s\n",
        name, qlonglong(pieces.size()), qlonglong(packed.size()), qlonglong(most), qlonglong(shelves),
        qlonglong(paired), packed.size() <= shelves ? "ok" : "MORE THAN SHELVES");
}

} // namespace

int main() {
    PackOptions plain;
    PackOptions turning;
    turning.turn = true;
    PackOptions margins;
    const double margin = 5 * pointsPerMm;
    margins.area = Box{margin, margin, a4::width - 2 * margin, a4::height - 2 * margin};

    compare("20 tickets 85 x 55 mm", QList<QSizeF>(20, mm(85, 55)), plain);
    compare("20 tickets 85 x 55 mm, 5 mm margins", QList<QSizeF>(20, mm(85, 55)), margins);
    for (unsigned seed : {1u, 2u, 3u}) {
        const QList<QSizeF> pile = mixedPile(60, seed);
        compare(qPrintable(QStringLiteral("mixed pile, seed %1").arg(seed)), pile, plain);
        compare(qPrintable(QStringLiteral("mixed pile, seed %1, turning").arg(seed)), pile, turning);
        compare(qPrintable(QStringLiteral("mixed pile, seed %1, 5 mm margins").arg(seed)), pile, margins);
        compare(qPrintable(QStringLiteral("mixed pile, seed %1, as a run packs").arg(seed)), pile,
                PackOptions::forRun(SheetOptions{.pack = true}));
    }

    const QList<QSizeF> large = mixedPile(10000, 7);
    QElapsedTimer timer;
    timer.start();
    const QList<PackedSheet> packed = SheetPacker::pack(large, turning);
    const qint64 allOpen = timer.nsecsElapsed();
    PackOptions batches = turning;
    batches.openSheets = 5;
    timer.restart();
    const QList<PackedSheet> streamed = SheetPacker::pack(large, batches);
    const qint64 fiveOpen = timer.nsecsElapsed();
    std::printf("10000 pieces: %.1f ms every sheet open (%lld sheets), %.1f ms five open (%lld sheets)\n",
                allOpen / 1e6, qlonglong(packed.size()), fiveOpen / 1e6, qlonglong(streamed.size()));
    return 0;
}
