/*
 * Renders icons through makeIcon() and judges them by their pixels: coverageOf() counts solid,
 * edge and off-colour pixels, and the tests compare those counts or the raw images with what is
 * expected. A slot ending in _data fills a table, and Qt Test runs the slot of the same name once
 * per row. The last pair draws nothing and checks only which icon a path leads to.
 */
#include "pages/FileRowDelegate.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

using namespace tessavo;

Q_DECLARE_METATYPE(tessavo::Icon)

namespace {

// The first two counts never overlap; wrongColour overlaps both, since an edge pixel of alpha 200
// or more is judged for colour too.
struct Coverage {
    int opaque = 0;      // pixels the shape covers fully
    int partial = 0;     // anti-aliased edge pixels
    int wrongColour = 0; // covered pixels whose colour is not the one asked for
};

// Fully transparent pixels are skipped, whatever colour they hold. Each channel may be off by 3:
// with 211 asked for, 208 passes and 207 counts as wrong.
Coverage coverageOf(const QImage& image, const QColor& expected) {
    Coverage c;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = argb.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            if (pixel.alpha() == 255)
                ++c.opaque;
            else
                ++c.partial;
            // Edge pixels lose precision once un-premultiplied; judge colour where coverage is solid.
            if (pixel.alpha() >= 200 &&
                (qAbs(pixel.red() - expected.red()) > 3 || qAbs(pixel.green() - expected.green()) > 3 ||
                 qAbs(pixel.blue() - expected.blue()) > 3))
                ++c.wrongColour;
        }
    }
    return c;
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void everyIconIsDrawnFromItsSourceInTheColourAsked_data();
    void everyIconIsDrawnFromItsSourceInTheColourAsked();
    void everyIconHasItsOwnShape();
    void scaledDisplaysGetFullResolution_data();
    void scaledDisplaysGetFullResolution();
    void noColourFollowsThePaletteAndDisabledFades();
    void fileRowsShowTheirKind_data();
    void fileRowsShowTheirKind();
};

void TestIcons::everyIconIsDrawnFromItsSourceInTheColourAsked_data() {
    QTest::addColumn<Icon>("icon");
    for (Icon icon : allIcons())
        QTest::addRow("%s", qPrintable(iconSource(icon))) << icon;
}

void TestIcons::everyIconIsDrawnFromItsSourceInTheColourAsked() {
    QFETCH(Icon, icon);
    QVERIFY(QFile::exists(iconSource(icon)));
    QVERIFY(QSvgRenderer(iconSource(icon)).isValid());

    const QColor red(0xD3, 0x2F, 0x2F);
    const QIcon drawn = makeIcon(icon, red);
    QVERIFY(!drawn.isNull());
    const QImage image = drawn.pixmap(QSize(48, 48), 1.0).toImage();
    QCOMPARE(image.size(), QSize(48, 48));
    const Coverage c = coverageOf(image, red);
    // Integer division makes the bound 2304 / 20 = 115, so at least 116 solid pixels are needed.
    // An empty image would pass the colour check below, having no wrong pixels.
    QVERIFY2(c.opaque > 48 * 48 / 20, qPrintable(QString::number(c.opaque))); // a real shape, not a speck
    QCOMPARE(c.wrongColour, 0);
}

void TestIcons::everyIconHasItsOwnShape() {
    QSet<QByteArray> shapes;
    for (Icon icon : allIcons()) {
        // Colour and size are the same for each icon, so only the drawing can make the bytes
        // differ. Icons with identical pixels hash alike and collapse into one entry, leaving the
        // set smaller than the list.
        const QImage image = makeIcon(icon, Qt::black).pixmap(QSize(32, 32), 1.0).toImage();
        const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        shapes.insert(QCryptographicHash::hash(bits, QCryptographicHash::Sha1));
    }
    QCOMPARE(shapes.size(), allIcons().size());
}

void TestIcons::scaledDisplaysGetFullResolution_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addRow("1.5") << 1.5;
    QTest::addRow("2") << 2.0;
    QTest::addRow("3") << 3.0;
}

void TestIcons::scaledDisplaysGetFullResolution() {
    QFETCH(qreal, ratio);
    const QIcon icon = makeIcon(Icon::Settings, Qt::black);
    const QPixmap scaled = icon.pixmap(QSize(24, 24), ratio);
    // Gives 36, 48 and 72 pixels a side for the ratios 1.5, 2 and 3.
    const QSize devicePixels = (QSizeF(24, 24) * ratio).toSize();
    QCOMPARE(scaled.size(), devicePixels);
    QCOMPARE(scaled.devicePixelRatio(), ratio);
    // Drawn afresh at the device size, not a small image blown up: identical to the icon drawn at that
    // size directly, and with the same thin anti-aliased edge.
    const QImage direct = icon.pixmap(devicePixels, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage fromScaled = scaled.toImage().convertToFormat(QImage::Format_ARGB32);
    // The ratio travels with the image; it is reset so that both sides carry 1.0 and only pixels
    // can differ.
    fromScaled.setDevicePixelRatio(1.0);
    QCOMPARE(fromScaled, direct);
    // The counter-example: smooth scaling up from 24 pixels smears the edges, so it must show more
    // partly covered pixels than the fresh drawing.
    const QImage upscaled = icon.pixmap(QSize(24, 24), 1.0)
                                .toImage()
                                .scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(coverageOf(fromScaled, Qt::black).partial < coverageOf(upscaled, Qt::black).partial);
}

void TestIcons::noColourFollowsThePaletteAndDisabledFades() {
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(0x1B, 0x5E, 0x20));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9E, 0x9E, 0x9E));
    QApplication::setPalette(palette);

    const QIcon icon = makeIcon(Icon::Info);
    const QImage normal = icon.pixmap(QSize(32, 32), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
    // Restored only after both pixmaps are drawn, yet before the checks, since a failing QCOMPARE
    // or QVERIFY returns at once and would leave the test palette to later tests.
    QApplication::setPalette(saved);

    QCOMPARE(coverageOf(normal, QColor(0x1B, 0x5E, 0x20)).wrongColour, 0);
    QCOMPARE(coverageOf(disabled, QColor(0x9E, 0x9E, 0x9E)).wrongColour, 0);
    QVERIFY(coverageOf(normal, QColor(0x1B, 0x5E, 0x20)).opaque > 0);

    // An icon given its own colour keeps its shape when disabled but fades.
    const QImage fadedRed = makeIcon(Icon::Info, Qt::red)
                                .pixmap(QSize(32, 32), 1.0, QIcon::Disabled)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    // The strongest alpha is taken because the solid inside shows the fade undiluted by edges.
    // Accepted are 81 to 109 of 255, about 32 to 43 per cent. coverageOf() cannot judge this, as
    // it ignores colour below alpha 200.
    int maxAlpha = 0;
    for (int y = 0; y < fadedRed.height(); ++y)
        for (int x = 0; x < fadedRed.width(); ++x)
            maxAlpha = qMax(maxAlpha, fadedRed.pixelColor(x, y).alpha());
    QVERIFY2(maxAlpha > 80 && maxAlpha < 110, qPrintable(QString::number(maxAlpha)));
}

void TestIcons::fileRowsShowTheirKind_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Icon>("icon");
    QTest::addRow("pdf") << "/票/a.pdf" << Icon::PdfDocument;
    QTest::addRow("upper-case PDF") << "/票/A.PDF" << Icon::PdfDocument;
    QTest::addRow("ofd") << "/票/电子发票.Ofd" << Icon::OfdDocument;
    QTest::addRow("photo") << "/票/停车小票.JPEG" << Icon::Picture;
    QTest::addRow("scan") << "/票/scan.tiff" << Icon::Picture;
    // No ending, or one that matches none of the kinds above, still expects the PDF document icon.
    QTest::addRow("no ending") << "/票/invoice" << Icon::PdfDocument;
    QTest::addRow("ending of another kind") << "/票/a.pdf.txt" << Icon::PdfDocument;
}

void TestIcons::fileRowsShowTheirKind() {
    QFETCH(QString, path);
    QFETCH(Icon, icon);
    QCOMPARE(FileRowDelegate::iconFor(path), icon);
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
