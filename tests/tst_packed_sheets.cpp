/*
 * Plans sheets with SheetPacker, has a BatchDocument draw that plan, then saves the document and
 * reads it back to compare. The plan is both the input of the drawing and the expected result, so
 * the writer is checked against the packer, not the packer itself. Data rows choose pictures or
 * vector pages, turning, cut lines and margin. Sheets, and the pieces on each, must come back in
 * the order of the plan.
 */
#include "VectorPageReader.h"
#include "async/BlockingWait.h"
#include "engine/BatchDocument.h"
#include "layout/SheetPacker.h"
#include "support/BatchReader.h"
#include "support/TestPdf.h"

#include <QGuiApplication>
#include <QTest>

#include <cmath>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// A PDF point is 1/72 inch and an inch is 25.4 mm, so 85 mm becomes about 240.94 points.
constexpr double pointsPerMm = 72 / 25.4;

QSizeF mm(double width, double height) {
    return QSizeF(width * pointsPerMm, height * pointsPerMm);
}

// Numbers in a PDF are decimal text and may come back rounded, so each value may differ by less
// than 0.001 point.
bool near(const Box& a, const Box& b) {
    constexpr double eps = 1e-3;
    return std::abs(a.left - b.left) < eps && std::abs(a.top - b.top) < eps &&
           std::abs(a.width - b.width) < eps && std::abs(a.height - b.height) < eps;
}

QString text(const Box& box) {
    return QStringLiteral("%1,%2 %3x%4").arg(box.left).arg(box.top).arg(box.width).arg(box.height);
}

} // namespace

// Packed sheets as the batch document writes them, read back with qpdf: every piece where the packer
// put it, at its size, turned as planned, and a dashed line along each cut.
class TestPackedSheets : public QObject {
    Q_OBJECT

private slots:
    void drawsThePlan_data();
    void drawsThePlan();
};

void TestPackedSheets::drawsThePlan_data() {
    QTest::addColumn<QList<QSizeF>>("pieces");
    QTest::addColumn<bool>("vector");
    QTest::addColumn<bool>("turn");
    QTest::addColumn<bool>("cutLines");
    QTest::addColumn<double>("marginMm");

    const QList<QSizeF> tickets(12, mm(85, 55));
    const QList<QSizeF> mixed{mm(85, 55), mm(57, 100), mm(210, 140), mm(57, 100), mm(85, 55), mm(80, 200)};
    QTest::addRow("12 tickets, pictures, cut lines") << tickets << false << false << true << 0.0;
    QTest::addRow("12 tickets, vectors, no cut lines") << tickets << true << false << false << 0.0;
    QTest::addRow("mixed, pictures, turned, margins") << mixed << false << true << true << 5.0;
    QTest::addRow("mixed, vectors, turned, cut lines") << mixed << true << true << true << 0.0;
}

void TestPackedSheets::drawsThePlan() {
    QFETCH(QList<QSizeF>, pieces);
    QFETCH(bool, vector);
    QFETCH(bool, turn);
    QFETCH(bool, cutLines);
    QFETCH(double, marginMm);

    SheetOptions options;
    options.cutLines = cutLines;
    options.turnPages = turn;
    options.margin = SheetMargin{marginMm > 0 ? SheetMargin::Kind::Width : SheetMargin::Kind::None, marginMm};
    PackOptions packing;
    // The area follows from the options, so the margin has to be set before this line.
    packing.area = options.area();
    packing.turn = turn;
    const QList<PackedSheet> plan = SheetPacker::pack(pieces, packing);

    BatchDocument document(PdfSheetWriter::IdMode::Static, options);
    for (const PackedSheet& sheet : plan) {
        QList<SheetPage> pages;
        for (const PackedPiece& piece : sheet.pieces) {
            // The index refers to the input list, not to the piece's place on this sheet.
            const QSizeF size = pieces.at(piece.index);
            if (vector) {
                pages.append(
                    VectorPageReader::extract(makePdf({{size.width(), size.height()}}), "piece.pdf", 0));
            } else {
                // A few pixels are enough: the box, not the render, says where the piece goes.
                QImage image(8, 5, QImage::Format_ARGB32);
                image.fill(Qt::gray);
                pages.append(image);
            }
        }
        document.addPackedSheet(sheet, pages);
    }
    const ReadBatch batch = readBatch(blockingWait(document.save()));

    // QCOMPARE leaves the test on a mismatch, so the loop below never indexes past the pages read.
    QCOMPARE(batch.pages.size(), plan.size());
    for (qsizetype s = 0; s < plan.size(); ++s) {
        const ReadPage& page = batch.pages.at(s);
        const PackedSheet& sheet = plan.at(s);
        QCOMPARE(page.images.size(), sheet.pieces.size());
        for (qsizetype i = 0; i < sheet.pieces.size(); ++i) {
            const PackedPiece& piece = sheet.pieces.at(i);
            QCOMPARE(page.images.at(i).form, vector);
            QVERIFY2(near(page.images.at(i).box, piece.box),
                     qPrintable(text(page.images.at(i).box) + QStringLiteral(" vs ") + text(piece.box)));
            // A quarter turn shows in the cm: its first row no longer runs along x.
            QCOMPARE(page.images.at(i).matrix.at(1) != 0, piece.turned);
        }
        // Each cut is one stroked segment, so counting the operators counts the cuts. Without cut
        // lines the count must be 0 even if the plan has cuts.
        QCOMPARE(page.content.count(" l S\n"), cutLines ? sheet.cuts.size() : 0);
    }
}

QTEST_MAIN(TestPackedSheets)
#include "tst_packed_sheets.moc"
