#include "layout/SheetPacker.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace tessavo;

namespace {

constexpr double pointsPerMm = 72 / 25.4;
constexpr double eps = 1e-6;

QSizeF mm(double width, double height) {
    return QSizeF(width * pointsPerMm, height * pointsPerMm);
}

QList<QSizeF> times(int count, QSizeF size) {
    return QList<QSizeF>(count, size);
}

// "0 1 2 | 3 4": the pieces of each sheet by their index in the list, in the order they were placed.
QString sheetsText(const QList<PackedSheet>& sheets) {
    QStringList parts;
    for (const PackedSheet& sheet : sheets) {
        QStringList indexes;
        for (const PackedPiece& piece : sheet.pieces)
            indexes.append(QString::number(piece.index));
        parts.append(indexes.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral(" | "));
}

bool apart(const Box& a, const Box& b, double gap) {
    return a.left + a.width + gap <= b.left + eps || b.left + b.width + gap <= a.left + eps ||
           a.top + a.height + gap <= b.top + eps || b.top + b.height + gap <= a.top + eps;
}

bool inside(const Box& box, const Box& area) {
    return box.left >= area.left - eps && box.top >= area.top - eps &&
           box.left + box.width <= area.left + area.width + eps &&
           box.top + box.height <= area.top + area.height + eps;
}

// Whether some straight line at a box's edge splits the boxes into two groups, none of them crossed, and
// each group can be split the same way down to single boxes.
bool guillotine(const QList<Box>& boxes) {
    if (boxes.size() < 2)
        return true;
    for (bool across : {true, false}) {
        for (const Box& edge : boxes) {
            const double at = across ? edge.top + edge.height : edge.left + edge.width;
            QList<Box> before;
            QList<Box> after;
            bool crossed = false;
            for (const Box& b : boxes) {
                const double start = across ? b.top : b.left;
                const double end = across ? b.top + b.height : b.left + b.width;
                if (end <= at + eps)
                    before.append(b);
                else if (start >= at - eps)
                    after.append(b);
                else
                    crossed = true;
            }
            if (!crossed && !before.isEmpty() && !after.isEmpty())
                return guillotine(before) && guillotine(after);
        }
    }
    return false;
}

bool crosses(const QLineF& line, const Box& box) {
    const QRectF inner = QRectF(box.left, box.top, box.width, box.height).adjusted(eps, eps, -eps, -eps);
    const QRectF span = QRectF(line.p1(), line.p2()).normalized();
    return span.left() < inner.right() && span.right() > inner.left() && span.top() < inner.bottom() &&
           span.bottom() > inner.top();
}

} // namespace

class TestSheetPacker : public QObject {
    Q_OBJECT

private slots:
    void packs_data();
    void packs();
    void rowsKeepTheirHeight();
    void cutsFollowTheRows();
};

void TestSheetPacker::packs_data() {
    QTest::addColumn<QList<QSizeF>>("pieces");
    QTest::addColumn<bool>("turn");
    QTest::addColumn<double>("marginMm");
    QTest::addColumn<int>("openSheets");
    QTest::addColumn<QString>("sheets");
    // Pieces drawn at the fit rule; every other one must be at exactly its size.
    QTest::addColumn<QList<qsizetype>>("fitted");

    const QSizeF ticket = mm(85, 55);
    const QSizeF receipt = mm(57, 100);
    const QSizeF vat = mm(210, 140);
    const QSizeF a4page = mm(210, 297);

    // Two rows of five: 2 x 85 + 4 mm across, 5 x 55 + 4 x 4 mm down.
    QTest::addRow("20 tickets") << times(20, ticket) << false << 0.0 << 0
                                << "0 1 2 3 4 5 6 7 8 9 | 10 11 12 13 14 15 16 17 18 19"
                                << QList<qsizetype>{};
    // 5 mm margins leave 287 mm: four rows.
    QTest::addRow("20 tickets, margins")
        << times(20, ticket) << false << 5.0 << 0 << "0 1 2 3 4 5 6 7 | 8 9 10 11 12 13 14 15 | 16 17 18 19"
        << QList<qsizetype>{};
    // Upright three across and two down; turned two across and four down.
    QTest::addRow("7 receipts") << times(7, receipt) << false << 0.0 << 0 << "0 1 2 3 4 5 | 6"
                                << QList<qsizetype>{};
    QTest::addRow("7 receipts, turning")
        << times(7, receipt) << true << 0.0 << 0 << "0 1 2 3 4 5 6" << QList<qsizetype>{};
    // The invoice takes the sheet's width at 100 % under two rows of tickets; the next ticket moves
    // forward into the second row, beside the third.
    QTest::addRow("a VAT invoice among tickets")
        << QList<QSizeF>{ticket, ticket, ticket, vat, ticket, ticket, ticket, ticket} << false << 0.0 << 0
        << "0 1 2 3 4 | 5 6 7" << QList<qsizetype>{};
    // 241 mm is wider than the sheet: a half at the fit rule, the tickets beside it.
    QTest::addRow("a wide invoice among tickets") << QList<QSizeF>{ticket, mm(241, 140), ticket, ticket}
                                                  << false << 0.0 << 0 << "0 1 2 3" << QList<qsizetype>{1};
    // Taller than a half and not small: a sheet alone. The ticket after it moves forward into the gap
    // on the first sheet, as long as that sheet is open.
    QTest::addRow("an A4 page between tickets")
        << QList<QSizeF>{ticket, a4page, ticket} << false << 0.0 << 0 << "0 2 | 1" << QList<qsizetype>{1};
    QTest::addRow("an A4 page, one sheet open")
        << QList<QSizeF>{ticket, a4page, ticket} << false << 0.0 << 1 << "0 | 1 | 2" << QList<qsizetype>{1};
    // 200 x 160 mm is taller than a half yet small: two to a sheet at the fit rule, as a pair.
    QTest::addRow("pages larger than a half")
        << times(3, mm(200, 160)) << true << 0.0 << 0 << "0 1 | 2" << QList<qsizetype>{0, 1, 2};
    // A long receipt fits a half only turned; upright, it is drawn at the scale of a half, and three
    // such go side by side.
    QTest::addRow("long receipts") << times(3, mm(80, 200)) << false << 0.0 << 0 << "0 1 2"
                                   << QList<qsizetype>{0, 1, 2};
    QTest::addRow("long receipts, turning")
        << times(3, mm(80, 200)) << true << 0.0 << 0 << "0 1 2" << QList<qsizetype>{};
    // A short piece leaves room under it in its row for a smaller one.
    QTest::addRow("room under a short piece")
        << QList<QSizeF>{mm(100, 120), mm(100, 50), mm(100, 60), mm(210, 100)} << false << 0.0 << 0
        << "0 1 2 3" << QList<qsizetype>{};
    QTest::addRow("a page without a size")
        << QList<QSizeF>{ticket, QSizeF(std::numeric_limits<double>::quiet_NaN(), 100), QSizeF(0, 0), ticket}
        << false << 0.0 << 0 << "0 3 | 1 | 2" << QList<qsizetype>{1, 2};
    QTest::addRow("nothing") << QList<QSizeF>{} << true << 0.0 << 0 << "" << QList<qsizetype>{};
}

void TestSheetPacker::packs() {
    QFETCH(QList<QSizeF>, pieces);
    QFETCH(bool, turn);
    QFETCH(double, marginMm);
    QFETCH(int, openSheets);
    QFETCH(QString, sheets);
    QFETCH(QList<qsizetype>, fitted);

    PackOptions options;
    const double margin = marginMm * pointsPerMm;
    options.area = Box{margin, margin, a4::width - 2 * margin, a4::height - 2 * margin};
    options.turn = turn;
    options.openSheets = openSheets;
    const QList<PackedSheet> packed = SheetPacker::pack(pieces, options);
    QCOMPARE(sheetsText(packed), sheets);

    QList<int> sheetOf(pieces.size(), -1);
    for (int s = 0; s < packed.size(); ++s) {
        const PackedSheet& sheet = packed.at(s);
        QList<Box> boxes;
        for (const PackedPiece& piece : sheet.pieces) {
            QVERIFY(piece.index >= 0 && piece.index < pieces.size());
            QCOMPARE(sheetOf[piece.index], -1);
            sheetOf[piece.index] = s;
            QVERIFY2(inside(piece.box, options.area), qPrintable(QString::number(piece.index)));
            const QSizeF size = pieces.at(piece.index);
            const double w = piece.turned ? size.height() : size.width();
            const double h = piece.turned ? size.width() : size.height();
            if (fitted.contains(piece.index)) {
                QVERIFY(piece.scale != PieceScale::Actual);
                if (piece.scale == PieceScale::Sheet)
                    QCOMPARE(sheet.pieces.size(), 1);
                else
                    QVERIFY(piece.factor <= 1);
            } else {
                QCOMPARE(piece.scale, PieceScale::Actual);
                QVERIFY(!piece.turned || turn);
                QVERIFY(std::abs(piece.box.width - w) < eps && std::abs(piece.box.height - h) < eps);
            }
            for (const Box& other : boxes)
                QVERIFY2(apart(piece.box, other, options.gap), qPrintable(QString::number(piece.index)));
            boxes.append(piece.box);
        }
        QVERIFY(guillotine(boxes));
        QCOMPARE(sheet.cuts.size(), qMax(qsizetype(0), boxes.size() - 1));
        for (const QLineF& cut : sheet.cuts) {
            QVERIFY(inside(Box{std::min(cut.x1(), cut.x2()), std::min(cut.y1(), cut.y2()), std::abs(cut.dx()),
                               std::abs(cut.dy())},
                           options.area));
            for (const Box& box : boxes)
                QVERIFY(!crosses(cut, box));
        }
    }
    // Every piece placed once; a sheet is started only by a piece later than those of the sheets before.
    int started = -1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QVERIFY(sheetOf[i] >= 0);
        QVERIFY(sheetOf[i] <= started + 1);
        started = std::max(started, sheetOf[i]);
    }
}

void TestSheetPacker::rowsKeepTheirHeight() {
    // The row is as tall as its first piece: a third piece taller than the second still joins it, and
    // the room under the second takes a piece that fits there.
    const QList<PackedSheet> packed = SheetPacker::pack({mm(60, 120), mm(60, 50), mm(60, 110), mm(60, 60)});
    QCOMPARE(packed.size(), 1);
    QList<QPointF> corners;
    for (const PackedPiece& piece : packed.first().pieces)
        corners.append(QPointF(piece.box.left, piece.box.top) / pointsPerMm);
    const QList<QPointF> expected{{0, 0}, {64, 0}, {128, 0}, {64, 54}};
    QCOMPARE(corners.size(), expected.size());
    for (qsizetype i = 0; i < corners.size(); ++i)
        QVERIFY2((corners[i] - expected[i]).manhattanLength() < 1e-9,
                 qPrintable(QStringLiteral("%1: %2, %3").arg(i).arg(corners[i].x()).arg(corners[i].y())));
}

void TestSheetPacker::cutsFollowTheRows() {
    // Two rows: a wide piece over two narrow ones. The cut across comes first, through the middle of the
    // gap, edge to edge; the cut between the two narrow ones spans only their row.
    const Box area{0, 0, 200, 100};
    const QList<QLineF> cuts =
        SheetPacker::cutsBetween({Box{0, 0, 200, 40}, Box{0, 50, 90, 50}, Box{100, 50, 50, 30}}, area);
    QCOMPARE(cuts, (QList<QLineF>{QLineF(0, 45, 200, 45), QLineF(95, 45, 95, 100)}));
}

QTEST_APPLESS_MAIN(TestSheetPacker)
#include "tst_sheet_packer.moc"
