#include "engine/Box.h"
#include "engine/SheetLayout.h"
#include "engine/PdfPageSizeInfo.h"
#include "intake/QueuedFile.h"

#include <QTest>

#include <limits>

using namespace tessavo;

class TestGeometry : public QObject {
    Q_OBJECT

private slots:
    void fitsTopLeft_data();
    void fitsTopLeft();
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
    QVERIFY(drawn.width <= box.width && drawn.height <= box.height);
}

void TestGeometry::pageSizeInfoText_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<qint64>("pageCount");
    QTest::addColumn<QString>("text");

    QTest::addRow("whole numbers keep .0")
        << 595.0 << 842.0 << qint64(1)
        << "PdfPageSizeInfo(width: 595.0, height: 842.0, rotation: 0, pageCount: 1)";
    QTest::addRow("shortest round trip")
        << 595.275590551181 << 841.8897637795275 << qint64(3)
        << "PdfPageSizeInfo(width: 595.275590551181, height: 841.8897637795275, "
           "rotation: 0, pageCount: 3)";
    QTest::addRow("one decimal")
        << 0.1 << 14400.0 << qint64(12)
        << "PdfPageSizeInfo(width: 0.1, height: 14400.0, rotation: 0, pageCount: 12)";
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
    QTest::addRow("backslashes only") << "D:\\in\\a.pdf"
                                      << "D:\\in\\a.pdf";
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

QTEST_GUILESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
