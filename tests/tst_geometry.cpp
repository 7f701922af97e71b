/*
 * Checks plain calculations against tables of expected results: how a page is fitted into a box of
 * the sheet, when turning it pays, which pages of a file are placed and under what names, and how
 * page sizes and file names read as text. A slot ending in _data fills the table, and Qt Test runs
 * the slot named without the suffix once for each row. Enums pass through the tables as int and
 * are cast back before the call. The tests share no state.
 */
#include "engine/InvoicePages.h"
#include "engine/PdfPageSizeInfo.h"
#include "geometry/Box.h"
#include "geometry/SheetLayout.h"
#include "intake/QueuedFile.h"

#include <QTest>

#include <limits>

using namespace tessavo;

class TestGeometry : public QObject {
    Q_OBJECT

private slots:
    void fitsTopLeft_data();
    void fitsTopLeft();
    void turnsWhenLarger_data();
    void turnsWhenLarger();
    void placesPagesOfMultiPageFiles_data();
    void placesPagesOfMultiPageFiles();
    void pageSizeInfoText_data();
    void pageSizeInfoText();
    void displayName_data();
    void displayName();
};

void TestGeometry::fitsTopLeft_data() {
    QTest::addColumn<int>("pixelWidth");
    QTest::addColumn<int>("pixelHeight");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("boxIndex");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("top");

    const int pair = int(SheetLayout::Pair);
    // 24 x 14 cm invoice: wider than the half sheet, so it takes the full width.
    QTest::addRow("wide invoice, top half")
        << 1360 << 793 << pair << 0 << a4::width << a4::width * 793 / 1360 << 0.0;
    QTest::addRow("wide invoice, bottom half")
        << 1360 << 793 << pair << 1 << a4::width << a4::width * 793 / 1360 << a4::halfHeight;
    // 300 x 400 pt: taller than the half sheet, so it takes the full height at the left edge.
    QTest::addRow("tall invoice, top half")
        << 600 << 800 << pair << 0 << a4::halfHeight * 600 / 800 << a4::halfHeight << 0.0;
    // 1190:1683 and A4's 210:297 both reduce to 70:99, so the page fills the width and the height
    // at once.
    QTest::addRow("A4 page on a full sheet")
        << 1190 << 1683 << int(SheetLayout::Full) << 0 << a4::width << a4::width * 1683 / 1190 << 0.0;
}

void TestGeometry::fitsTopLeft() {
    QFETCH(int, pixelWidth);
    QFETCH(int, pixelHeight);
    QFETCH(int, layout);
    QFETCH(int, boxIndex);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, top);

    const Box box = sheetBoxes(SheetLayout(layout)).at(boxIndex);
    const Box drawn = fitTopLeft(pixelWidth, pixelHeight, box);
    QCOMPARE(drawn.left, 0.0);
    QCOMPARE(drawn.top, top);
    QCOMPARE(drawn.width, width);
    QCOMPARE(drawn.height, height);
    // Compared exactly, unlike QCOMPARE, which lets doubles differ by a tiny fraction: a size
    // rounded past the box edge fails here.
    QVERIFY(drawn.width <= box.width && drawn.height <= box.height);
}

void TestGeometry::turnsWhenLarger_data() {
    QTest::addColumn<int>("pixelWidth"); // the page at 2x
    QTest::addColumn<int>("pixelHeight");
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("turns");

    const int half = int(SheetLayout::Lone);
    const int full = int(SheetLayout::Full);
    // At 2 pixels per point 8 cm is about 227 pt, hence 453. Upright, the height limits it to
    // roughly 47 x 148.5 mm; turned, it reaches 210 x 67 mm, twice the area.
    QTest::addRow("receipt 8 x 25 cm in a half") << 453 << 1417 << half << true;
    QTest::addRow("300 x 400 pt in a half") << 600 << 800 << half << true;
    QTest::addRow("wide invoice 24 x 14 cm in a half") << 1360 << 793 << half << false;
    QTest::addRow("A5 landscape in a half") << 1190 << 841 << half << false;
    QTest::addRow("A5 portrait in a half") << 841 << 1190 << half << true;
    QTest::addRow("A4 on a full sheet") << 1190 << 1683 << full << false;
    QTest::addRow("landscape A4 on a full sheet") << 1683 << 1190 << full << true;
    // Upright, the width limits it to about 210 x 122 mm; turned, it gets 173 x 297 mm, so the
    // taller box reverses the answer given for a half.
    QTest::addRow("wide invoice on a full sheet") << 1360 << 793 << full << true;
    QTest::addRow("square page: a tie stays upright") << 800 << 800 << half << false;
    // Without a width there is no area either way round, so neither fit is larger and the page is
    // not turned.
    QTest::addRow("no pixels") << 0 << 800 << half << false;
}

void TestGeometry::turnsWhenLarger() {
    QFETCH(int, pixelWidth);
    QFETCH(int, pixelHeight);
    QFETCH(int, layout);
    QFETCH(bool, turns);

    const Box box = sheetBoxes(SheetLayout(layout)).at(0);
    QCOMPARE(turnsLarger(pixelWidth, pixelHeight, box), turns);
    // Turning pays when the turned fit is strictly larger.
    const Box upright = fitTopLeft(pixelWidth, pixelHeight, box);
    // Swapping the sides stands in for the turn. The areas are compared here apart from
    // turnsLarger, so a row with a wrong expected answer is caught too.
    const Box turned = fitTopLeft(pixelHeight, pixelWidth, box);
    QCOMPARE(turned.width * turned.height > upright.width * upright.height, turns);
}

void TestGeometry::placesPagesOfMultiPageFiles_data() {
    QTest::addColumn<qint64>("pageCount");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("names"); // of the pages placed, in order; none when skipped

    const int skip = int(MultiPageMode::Skip);
    const int each = int(MultiPageMode::EachPageAnInvoice);
    // A single page is placed under the plain file name in either mode, without a page number.
    QTest::addRow("one page, skip mode") << qint64(1) << skip << QStringList{"a.pdf"};
    QTest::addRow("one page, each page") << qint64(1) << each << QStringList{"a.pdf"};
    QTest::addRow("three pages, skip mode") << qint64(3) << skip << QStringList{};
    QTest::addRow("three pages, each page")
        << qint64(3) << each << QStringList{"a.pdf 第 1 页", "a.pdf 第 2 页", "a.pdf 第 3 页"};
    // Zero pages give an empty list, not one page named after the file.
    QTest::addRow("no pages, each page") << qint64(0) << each << QStringList{};
}

void TestGeometry::placesPagesOfMultiPageFiles() {
    QFETCH(qint64, pageCount);
    QFETCH(int, mode);
    QFETCH(QStringList, names);

    const qint64 count = invoicePageCount(pageCount, MultiPageMode(mode));
    QStringList placed;
    // index counts from 0 while the names count from 1: index 2 of 3 gives 第 3 页. pageCount goes
    // along because a single page gets no number.
    for (qint64 index = 0; index < count; ++index)
        placed.append(invoicePageName(QStringLiteral("a.pdf"), index, pageCount));
    QCOMPARE(placed, names);
}

void TestGeometry::pageSizeInfoText_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<qint64>("pageCount");
    QTest::addColumn<QString>("text");

    QTest::addRow("whole numbers keep .0")
        << 595.0 << 842.0 << qint64(1)
        << "PdfPageSizeInfo(width: 595.0, height: 842.0, rotation: 0, pageCount: 1)";
    // The digits are the fewest that read back as the same double; rounding to a few decimals
    // would lose them.
    QTest::addRow("shortest round trip")
        << 595.275590551181 << 841.8897637795275 << qint64(3)
        << "PdfPageSizeInfo(width: 595.275590551181, height: 841.8897637795275, "
           "rotation: 0, pageCount: 3)";
    // 0.1 must not show its binary tail, nor 14400 turn into an exponent.
    QTest::addRow("one decimal")
        << 0.1 << 14400.0 << qint64(12)
        << "PdfPageSizeInfo(width: 0.1, height: 14400.0, rotation: 0, pageCount: 12)";
    // Comparing text makes this row possible: as a number, NaN is not equal to itself.
    QTest::addRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.5 << qint64(0)
                                  << "PdfPageSizeInfo(width: NaN, height: 1.5, rotation: 0, pageCount: 0)";
}

void TestGeometry::pageSizeInfoText() {
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(qint64, pageCount);
    QFETCH(QString, text);
    QCOMPARE(PdfPageSizeInfo(width, height, pageCount).toString(), text);
}

void TestGeometry::displayName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addRow("slashes") << "D:/in/sub/a.pdf"
                             << "a.pdf";
    // The backslash is no separator, so a path without / comes back whole.
    QTest::addRow("backslashes only") << "D:\\in\\a.pdf"
                                      << "D:\\in\\a.pdf";
    // The cut is after the last /, and the backslash behind it stays in the name.
    QTest::addRow("mixed") << "D:\\in/x\\a.pdf"
                           << "x\\a.pdf";
    QTest::addRow("trailing slash") << "dir/"
                                    << "";
}

void TestGeometry::displayName() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(QueuedFile(path).displayName(), name);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
