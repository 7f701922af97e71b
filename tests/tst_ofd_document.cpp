/*
 * Builds small OFD packages in memory with OfdFixture, opens them with OfdDocument and checks what
 * OfdRenderer makes of them. The drawing rows pair a fixture with probes, areas in millimetres and
 * the colour expected there; render paints the page and check walks the pixels of each area. The
 * other tests read a QR code back from the picture, extract text from the PDF output, and compare
 * fonts, page sizes and the fields found in invoice tags. render and check share one scale, so it
 * can only be changed for both.
 */
#include "ofd/OfdDocument.h"
#include "ofd/OfdError.h"
#include "ofd/OfdRenderer.h"
#include "support/OfdFixture.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QtTest>

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

using namespace tessavo::ofd;

namespace {

// At this scale a page of 100 x 50 mm becomes 400 x 200 pixels, the size the drawing test insists
// on.
constexpr double pxPerMm = 4;
// The renderer counts in pixels per point, and a point is 25.4 / 72 mm: 4 x 0.3528 gives about
// 1.411.
constexpr double pixelsPerPoint = pxPerMm * 25.4 / 72;

// What a test expects in an area of the render (mm): its colour everywhere, or somewhere in it.
struct Probe {
    QRectF area;
    QColor colour;
    // An initialiser that leaves this out asks for the colour in the whole area. Glyphs and the
    // seal's ring cover their area only in part, so their probes pass false.
    bool everywhere = true;
};

// Compares channel by channel and ignores alpha. With a tolerance of 40, a red of 215 still counts
// as 255, which leaves room for JPEG loss and soft edges.
bool near(QRgb a, const QColor& b, int tolerance = 40) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Returns an empty string when the probe holds, otherwise a message for the failure report. The
// area has to lie inside the image and cover at least one pixel, a quarter of a millimetre, in
// each direction.
QString check(const QImage& image, const Probe& probe) {
    // This QRect constructor includes both corners, hence the -1. The area {12, 12, 16, 6} ends at
    // 28 and 18 mm, so it covers the pixels 48 to 111 across and 48 to 71 down.
    const QRect px(QPoint(int(probe.area.left() * pxPerMm), int(probe.area.top() * pxPerMm)),
                   QPoint(int(probe.area.right() * pxPerMm) - 1, int(probe.area.bottom() * pxPerMm) - 1));
    bool any = false;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
            // A probe for the whole area fails at its first wrong pixel; one for somewhere in it
            // needs a single hit and is judged only after the loops.
            const bool hit = near(image.pixel(x, y), probe.colour);
            if (probe.everywhere && !hit)
                return QStringLiteral("pixel (%1, %2) is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(image.pixel(x, y)).name(), probe.colour.name());
            any = any || hit;
        }
    if (!probe.everywhere && !any)
        return QStringLiteral("no %1 in (%2, %3, %4 x %5) mm")
            .arg(probe.colour.name())
            .arg(probe.area.x())
            .arg(probe.area.y())
            .arg(probe.area.width())
            .arg(probe.area.height());
    return {};
}

QImage render(const OfdFixture& fixture, int page = 0) {
    auto document = OfdDocument::open(fixture.bytes());
    return OfdRenderer::renderImage(*document, page, pixelsPerPoint);
}

// The path is always 20 x 10 mm from the corner of its boundary. The box does not stretch it, so
// callers that want another size pass a CTM in `more`. All three values go into one arg call,
// which keeps a % inside one of them from being taken for a placeholder.
QString rect(const QString& box, const QString& colour, const QString& more = {}) {
    return QStringLiteral("<ofd:PathObject ID=\"10\" Boundary=\"%1\" Fill=\"true\" Stroke=\"false\" %3>"
                          "<ofd:FillColor Value=\"%2\"/><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 10 L 0 10 C"
                          "</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(box, colour, more);
}

// The boundary is the default page, so without a CTM the X and Y of a TextCode are millimetres on
// the page. The font ID has to be declared in the fixture's resources.
QString text(const QString& attrs, const QString& code, const QString& font = QStringLiteral("1")) {
    return QStringLiteral(
               "<ofd:TextObject ID=\"20\" Boundary=\"0 0 100 50\" Font=\"%1\" %2>%3</ofd:TextObject>")
        .arg(font, attrs, code);
}

// A QR code of `text` at one pixel a module, black on white, with a quiet zone of two modules.
QByteArray qrPng(const std::string& text) {
    // Asking for 1 x 1 makes ZXing fall back to the smallest size that holds the code, which is
    // one pixel a module.
    const ZXing::BitMatrix bits =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(2).encode(text, 1, 1);
    QImage image(bits.width(), bits.height(), QImage::Format_RGB32);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            image.setPixel(x, y, bits.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Gives an empty string when no code is found. The view only points into `grey`, so that image has
// to live until the read is done. Rows of a QImage are padded to four bytes, 1192 for a width of
// 1191, so the row length has to be passed along.
QString decodeQr(const QImage& render) {
    const QImage grey = render.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

const QString liberationMono =
    QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf");

// These match the Value strings in the XML; green is 0 160 0 there, not full green.
const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 160, 0), white(255, 255, 255), black(0, 0, 0);

} // namespace

// Table columns are stored as meta types, so both types are declared as such, and outside the
// anonymous namespace because the macro specialises a global template.
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(OfdFixture)

class TestOfdDocument : public QObject {
    Q_OBJECT

private slots:
    void drawsWhatThePageSays_data();
    void drawsWhatThePageSays();
    void sampleInvoiceShowsItsQrSealAndText();
    void embeddedFontIsUsedAndNamedFamiliesAreMapped();
    void vectorPageKeepsTextAndSize();
    void pagesInOrderWithTheirOwnSizes();
    void invoiceFieldsFromTags_data();
    void invoiceFieldsFromTags();
};

// Each row takes a copy of `f`, which is why `f` can be reused. It is reset between cases because
// a leftover resource, template or seal would show up in the next picture; two rows skip the reset
// on purpose to change one detail of the row before.
void TestOfdDocument::drawsWhatThePageSays_data() {
    QTest::addColumn<OfdFixture>("fixture");
    QTest::addColumn<QList<Probe>>("probes");

    const QString fonts =
        QStringLiteral("<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/></ofd:Fonts>");
    OfdFixture f;

    f = {};
    f.pages = {rect(QStringLiteral("10 10 20 10"), QStringLiteral("255 0 0"))};
    // The rectangle spans 10 to 30 mm across and 10 to 20 mm down. The probes stay clear of its
    // edges, where a pixel may be a blend of two colours.
    QTest::addRow("filled path in its boundary")
        << f << QList<Probe>{{{12, 12, 16, 6}, red}, {{2, 2, 6, 6}, white}, {{32, 12, 6, 6}, white}};

    f = {};
    f.pages = {rect(QStringLiteral("10 10 40 20"), QStringLiteral("255 0 0"),
                    QStringLiteral("CTM=\"2 0 0 2 0 0\""))};
    // Doubled, the path reaches 50 mm across and 30 mm down. Unscaled it would end at 30 and 20
    // mm, inside the red probe.
    QTest::addRow("CTM scales the path")
        << f << QList<Probe>{{{12, 12, 26, 16}, red}, {{52, 12, 6, 6}, white}};

    f = {};
    f.pages = {QStringLiteral(
        "<ofd:PathObject ID=\"10\" Boundary=\"10 10 40 20\" Fill=\"true\" Stroke=\"false\" "
        "CTM=\"2 0 0 2 0 0\"><ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 10 20\">"
        "<ofd:AbbreviatedData>M 0 0 L 10 0 L 10 20 L 0 20 C</ofd:AbbreviatedData></ofd:Path>"
        "</ofd:Area></ofd:Clip></ofd:Clips><ofd:FillColor Value=\"0 0 255\"/>"
        "<ofd:AbbreviatedData>M 0 0 L 20 0 L 20 10 L 0 10 C</ofd:AbbreviatedData></ofd:PathObject>")};
    // The clip is 10 mm wide and is not scaled by the object's CTM: blue has to end at 20 mm. If
    // the clip were doubled too, blue would reach 30 mm and fail the white probe.
    QTest::addRow("clip area keeps the left part")
        << f << QList<Probe>{{{11, 11, 8, 18}, blue}, {{21, 11, 28, 18}, white}};

    f = {};
    f.pages = {
        QStringLiteral("<ofd:PathObject ID=\"10\" Boundary=\"0 0 100 50\" Fill=\"true\" Stroke=\"false\" "
                       "Rule=\"Even-Odd\"><ofd:FillColor Value=\"0 0 255\"/><ofd:AbbreviatedData>"
                       "M 10 10 L 40 10 L 40 40 L 10 40 C M 20 20 L 30 20 L 30 30 L 20 30 C"
                       "</ofd:AbbreviatedData></ofd:PathObject>")};
    // Both squares run in the same direction, so the nonzero rule would fill the inner one as
    // well.
    QTest::addRow("even-odd rule leaves the hole")
        << f << QList<Probe>{{{11, 11, 8, 8}, blue}, {{21, 21, 8, 8}, white}};

    f = {};
    f.pages = {
        QStringLiteral("<ofd:PathObject ID=\"10\" Boundary=\"0 0 100 50\" LineWidth=\"4\"><ofd:StrokeColor "
                       "Value=\"0 0 255\"/><ofd:AbbreviatedData>M 10 25 L 90 25</ofd:AbbreviatedData>"
                       "</ofd:PathObject>")};
    // A width of 4 mm centred on y = 25 covers 23 to 27 mm. The blue probe takes 23.5 to 26.5, and
    // the white ones begin at 28 and end at 22.
    QTest::addRow("stroke of the given width")
        << f << QList<Probe>{{{20, 23.5, 60, 3}, blue}, {{20, 28, 60, 2}, white}, {{20, 20, 60, 2}, white}};

    f = {};
    f.publicRes = QStringLiteral("<ofd:DrawParams><ofd:DrawParam ID=\"7\" LineWidth=\"4\"><ofd:StrokeColor "
                                 "Value=\"0 160 0\"/></ofd:DrawParam><ofd:DrawParam ID=\"8\" Relative=\"7\"/>"
                                 "</ofd:DrawParams>");
    f.pages = {QStringLiteral(
        "<ofd:PathObject ID=\"10\" Boundary=\"0 0 100 50\" DrawParam=\"8\"><ofd:AbbreviatedData>"
        "M 10 25 L 90 25</ofd:AbbreviatedData></ofd:PathObject>")};
    // The object names parameter 8, which sets nothing itself, so width and colour both have to
    // come from 7.
    QTest::addRow("draw parameters inherited through Relative")
        << f << QList<Probe>{{{20, 23.5, 60, 3}, green}, {{20, 28, 60, 2}, white}};

    f = {};
    f.publicRes =
        QStringLiteral("<ofd:DrawParams><ofd:DrawParam ID=\"7\" Relative=\"8\"/><ofd:DrawParam ID=\"8\" "
                       "Relative=\"7\"/></ofd:DrawParams>");
    f.pages = {
        QStringLiteral("<ofd:PathObject ID=\"10\" Boundary=\"0 0 100 50\" DrawParam=\"7\" LineWidth=\"2\">"
                       "<ofd:AbbreviatedData>M 10 25 L 90 25</ofd:AbbreviatedData></ofd:PathObject>")};
    // 7 and 8 refer to each other, so following Relative has to stop at one already seen. The
    // object's own width of 2 still applies, covering 24 to 26 mm, and the colour falls back to
    // black.
    QTest::addRow("draw parameters in a cycle end, defaults apply")
        << f << QList<Probe>{{{20, 24.5, 60, 1}, black}};

    f = {};
    f.publicRes =
        QStringLiteral("<ofd:ColorSpaces><ofd:ColorSpace ID=\"3\" Type=\"CMYK\"/><ofd:ColorSpace ID=\"4\" "
                       "Type=\"GRAY\"/></ofd:ColorSpaces>");
    f.pages = {QStringLiteral(
        "<ofd:PathObject ID=\"10\" Boundary=\"10 10 20 10\" Fill=\"true\" Stroke=\"false\">"
        "<ofd:FillColor Value=\"0 255 255 0\" ColorSpace=\"3\"/><ofd:AbbreviatedData>M 0 0 L 20 0 "
        "L 20 10 L 0 10 C</ofd:AbbreviatedData></ofd:PathObject>"
        "<ofd:PathObject ID=\"11\" Boundary=\"50 10 20 10\" Fill=\"true\" Stroke=\"false\">"
        "<ofd:FillColor Value=\"#80\" ColorSpace=\"4\"/><ofd:AbbreviatedData>M 0 0 L 20 0 "
        "L 20 10 L 0 10 C</ofd:AbbreviatedData></ofd:PathObject>")};
    // Full magenta and yellow without cyan or black make red; the hexadecimal #80 is a grey of
    // 128.
    QTest::addRow("CMYK and grey colour spaces")
        << f << QList<Probe>{{{12, 12, 16, 6}, red}, {{52, 12, 16, 6}, QColor(128, 128, 128)}};

    f = {};
    f.pages = {rect(QStringLiteral("10 10 20 10"), QStringLiteral("0 0 255"))};
    f.page1Layers = QStringLiteral("<ofd:Layer ID=\"5\" Type=\"Background\">%1</ofd:Layer>")
                        .arg(rect(QStringLiteral("10 10 20 10"), QStringLiteral("255 0 0")));
    // Both rectangles cover the same spot, so the colour seen there tells which was painted last.
    QTest::addRow("background layer under the body, whatever its place")
        << f << QList<Probe>{{{12, 12, 16, 6}, blue}};

    f = {};
    f.templateBody =
        rect(QStringLiteral("0 0 100 50"), QStringLiteral("0 0 255"), QStringLiteral("CTM=\"5 0 0 5 0 0\""));
    f.pages = {rect(QStringLiteral("10 10 20 10"), QStringLiteral("255 0 0"))};
    // The CTM of 5 stretches the 20 x 10 mm path over the whole page, so blue shows wherever the
    // page's own rectangle does not cover it.
    QTest::addRow("background template under the page")
        << f << QList<Probe>{{{12, 12, 16, 6}, red}, {{40, 30, 50, 15}, blue}};

    // Nothing but the order changes from the row before, so the same spot turns from red to blue.
    f.templateZOrder = QStringLiteral("Foreground");
    QTest::addRow("foreground template over the page") << f << QList<Probe>{{{12, 12, 16, 6}, blue}};

    f = {};
    f.documentRes =
        QStringLiteral("<ofd:MultiMedias><ofd:MultiMedia ID=\"6\" Type=\"Image\"><ofd:MediaFile>qr.png"
                       "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    f.extra = {{QStringLiteral("Doc_0/Res/qr.png"), OfdFixture::png({2, 2}, QColor(0, 160, 0))}};
    f.pages = {QStringLiteral("<ofd:ImageObject ID=\"30\" Boundary=\"50 10 20 20\" CTM=\"20 0 0 20 0 0\" "
                              "ResourceID=\"6\"/>")};
    // The CTM scales the image's unit square to 20 x 20 mm, so the two-pixel picture has to fill
    // its box up to the edges and no further.
    QTest::addRow("image resource in its box")
        << f << QList<Probe>{{{51, 11, 18, 18}, green}, {{45, 11, 4, 18}, white}, {{71, 11, 4, 18}, white}};

    f = {};
    f.annotations =
        QStringLiteral("<ofd:Annot ID=\"40\" Type=\"Stamp\"><ofd:Appearance Boundary=\"60 25 20 20\">"
                       "<ofd:PathObject ID=\"41\" Boundary=\"0 0 20 20\" Fill=\"true\" Stroke=\"false\">"
                       "<ofd:FillColor Value=\"0 160 0\"/><ofd:AbbreviatedData>M 0 10 A 10 10 0 1 1 20 10 "
                       "A 10 10 0 1 1 0 10 C</ofd:AbbreviatedData></ofd:PathObject></ofd:Appearance>"
                       "</ofd:Annot>"
                       "<ofd:Annot ID=\"42\" Type=\"Stamp\" Visible=\"false\"><ofd:Appearance "
                       "Boundary=\"10 10 20 20\">%1</ofd:Appearance></ofd:Annot>")
            .arg(rect(QStringLiteral("0 0 20 10"), QStringLiteral("255 0 0")));
    // The two arcs make a circle of radius 10 mm whose centre is at (70, 35) on the page, as paths
    // count from the corner of the appearance. The small probe in the box's corner lies outside
    // the circle and tells it from a filled square.
    QTest::addRow("stamp annotation drawn, hidden one not")
        << f << QList<Probe>{{{66, 31, 8, 8}, green}, {{60.5, 25.5, 1, 1}, white}, {{12, 12, 16, 6}, white}};

    f = {};
    // Blue lies exactly where the seal goes, from 70 to 90 mm across and 5 to 25 mm down, so red
    // there proves that the seal is painted after the page.
    f.pages = {
        rect(QStringLiteral("70 5 20 20"), QStringLiteral("0 0 255"), QStringLiteral("CTM=\"1 0 0 2 0 0\""))};
    f.sealDer = OfdFixture::sesSignature(OfdFixture::png({8, 8}, red));
    QTest::addRow("seal picture over the page at its stamp")
        << f << QList<Probe>{{{71, 6, 18, 18}, red}, {{60, 6, 8, 18}, white}};
    // Only the picture's format differs from the row before; `f` keeps the blue rectangle below
    // it.
    QImage jpegSeal(16, 16, QImage::Format_RGB32);
    jpegSeal.fill(Qt::red);
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    jpegSeal.save(&jpeg, "JPEG", 95);
    f.sealDer = OfdFixture::sesSignature(jpeg.data(), "JPG");
    QTest::addRow("seal picture as JPEG") << f << QList<Probe>{{{71, 6, 18, 18}, red}};

    f = {};
    f.publicRes = fonts;
    f.pages = {text(QStringLiteral("Size=\"8\""),
                    QStringLiteral("<ofd:TextCode X=\"10\" Y=\"30\" DeltaX=\"g 3 10\">IIII</ofd:TextCode>"))};
    // `g 3 10` stands for three steps of 10 mm, enough for four glyphs at 10, 20, 30 and 40 mm.
    // The white probes between them catch glyphs that follow the font's own widths.
    QTest::addRow("DeltaX in the g form places each glyph")
        << f << QList<Probe>{{{10, 24, 3, 6}, black, false}, {{20, 24, 3, 6}, black, false},
                             {{30, 24, 3, 6}, black, false}, {{40, 24, 3, 6}, black, false},
                             {{14, 20, 5, 12}, white},       {{24, 20, 5, 12}, white},
                             {{34, 20, 5, 12}, white},       {{44, 20, 40, 12}, white}};

    f = {};
    f.publicRes = fonts;
    f.pages = {text(
        QStringLiteral("Size=\"4\" CTM=\"2 0 0 2 0 0\""),
        QStringLiteral("<ofd:FillColor Value=\"255 0 0\"/><ofd:TextCode X=\"5\" Y=\"10\">I</ofd:TextCode>"))};
    // The CTM applies to the position and the size alike: (5, 10) becomes (10, 20) and size 4
    // becomes 8 mm. The first white probe covers the place where unscaled text would stand.
    QTest::addRow("CTM and fill colour of text")
        << f << QList<Probe>{{{9, 12, 6, 8}, red, false}, {{3, 3, 6, 8}, white}, {{16, 2, 30, 30}, white}};

    f = {};
    f.publicRes = fonts;
    f.pages = {text(QStringLiteral("Size=\"6\""),
                    QStringLiteral("<ofd:TextCode X=\"10\" Y=\"20\" DeltaY=\"10\">II</ofd:TextCode>"))};
    // Without DeltaX the second glyph keeps x = 10 and moves down from 20 to 30 mm.
    QTest::addRow("DeltaY alone stacks glyphs")
        << f
        << QList<Probe>{
               {{9, 15, 5, 5}, black, false}, {{9, 25, 5, 5}, black, false}, {{16, 10, 20, 25}, white}};
}

void TestOfdDocument::drawsWhatThePageSays() {
    QFETCH(OfdFixture, fixture);
    QFETCH(QList<Probe>, probes);
    const QImage image = render(fixture);
    // Also guards check, which reads pixels by position and needs the probes to lie inside the
    // image.
    QCOMPARE(image.size(), QSize(400, 200));
    for (const Probe& probe : probes) {
        const QString failure = check(image, probe);
        if (!failure.isEmpty()) {
            // QFAIL returns from the test, so the picture is saved first. It goes to the temporary
            // folder under the row's name, with underscores for spaces.
            image.save(QDir::temp().filePath(
                QStringLiteral("tst_ofd_%1.png").arg(QTest::currentDataTag()).replace(' ', '_')));
            QFAIL(qPrintable(failure));
        }
    }
}

void TestOfdDocument::sampleInvoiceShowsItsQrSealAndText() {
    const std::string qr = "01,10,,26442000000012345678,106.00,20261201,,A1B2";
    auto document = OfdDocument::open(OfdFixture::sampleInvoice(qrPng(qr)).bytes());
    // At the engine's "twice its size": the QR code reads back from the picture, as the fields reader needs.
    const QImage twice = OfdRenderer::renderImage(*document, 0, 2);
    // 210 x 140 mm is 595.28 x 396.85 points; doubled and rounded, that is 1191 x 794 pixels.
    QCOMPARE(twice.size(), QSize(1191, 794));
    QCOMPARE(decodeQr(twice), QString::fromStdString(qr));

    const QImage image = OfdRenderer::renderImage(*document, 0, pixelsPerPoint);
    const QColor sealRed(220, 0, 0);
    QVERIFY(check(image, {{80, 3, 40, 3}, sealRed, false}).isEmpty()); // the seal's ring, top
    QVERIFY(check(image, {{92, 20, 16, 3}, sealRed}).isEmpty());       // its bar, solid
    QVERIFY(check(image, {{86, 19, 2, 1}, white}).isEmpty());          // inside the ring, the page
    QVERIFY(check(image, {{168, 17, 30, 3}, black, false}).isEmpty()); // the number, in the embedded font
    // The strip is one row of pixels high: 21.5 mm starts at row 86, and 21.8 mm falls in row 87,
    // which is left out.
    QVERIFY(check(image, {{168, 21.5, 40, 0.3}, white}).isEmpty());    // nothing under its line
    QVERIFY(check(image, {{70, 9, 40, 5}, QColor(128, 0, 0), false}).isEmpty()); // the template's title

    QBuffer buffer;
    // QBuffer takes new data only while closed, so setData has to come before open.
    buffer.setData(OfdRenderer::renderPdf(*document, 0));
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    QVERIFY(pdf.getAllText(0).text().contains(QStringLiteral("26442000000012345678")));
    QCOMPARE(document->invoiceFields().number, QStringLiteral("26442000000012345678"));
    // The date comes back as the document writes it, not turned into 2026-12-01.
    QCOMPARE(document->invoiceFields().date, QStringLiteral("2026年12月01日"));
}

void TestOfdDocument::embeddedFontIsUsedAndNamedFamiliesAreMapped() {
    QFile file(liberationMono);
    QVERIFY2(file.open(QIODevice::ReadOnly), "fonts-liberation is installed by scripts/deps.sh");
    const QByteArray fontData = file.readAll();
    // The same word three ways: a font only the file carries, a family that maps to the same face, and
    // an unknown family without a file (the CJK serif stands in).
    auto draw = [&](const QString& font) {
        OfdFixture f;
        f.publicRes = QStringLiteral("<ofd:Fonts>%1</ofd:Fonts>").arg(font);
        f.extra = {{QStringLiteral("Doc_0/Res/mono.ttf"), fontData}};
        f.pages = {
            text(QStringLiteral("Size=\"10\""),
                 QStringLiteral("<ofd:TextCode X=\"5\" Y=\"30\" DeltaX=\"g 5 8\">Wag&amp;1</ofd:TextCode>"))};
        return render(f);
    };
    const QImage embedded = draw(
        QStringLiteral("<ofd:Font ID=\"1\" "
                       "FontName=\"TessavoOnlyInTheFile\"><ofd:FontFile>mono.ttf</ofd:FontFile></ofd:Font>"));
    const QImage mapped =
        draw(QStringLiteral("<ofd:Font ID=\"1\" FontName=\"Courier New\" FamilyName=\"Courier New\"/>"));
    // The name is the one from the embedded case but without a FontFile, so the name alone must
    // not lead to the packed file.
    const QImage unknown = draw(QStringLiteral("<ofd:Font ID=\"1\" FontName=\"TessavoOnlyInTheFile\"/>"));
    QVERIFY(embedded != QImage(embedded.size(), embedded.format()));
    // Compared pixel by pixel, so Courier New has to resolve to the very face that was read from
    // liberationMono.
    QCOMPARE(embedded, mapped);
    QVERIFY(embedded != unknown);
}

void TestOfdDocument::vectorPageKeepsTextAndSize() {
    OfdFixture f;
    f.pageBox = QStringLiteral("0 0 210 140");
    f.publicRes = QStringLiteral("<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"楷体\"/></ofd:Fonts>");
    f.pages = {
        text(QStringLiteral("Size=\"5\""),
             QStringLiteral("<ofd:TextCode X=\"10\" Y=\"20\" DeltaX=\"g 3 5\">电子发票</ofd:TextCode>"))};
    f.sealDer = OfdFixture::sesSignature(OfdFixture::png({8, 8}, red));
    auto document = OfdDocument::open(f.bytes());
    QBuffer buffer;
    buffer.setData(OfdRenderer::renderPdf(*document, 0));
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    QCOMPARE(pdf.status(), QPdfDocument::Status::Ready);
    QCOMPARE(pdf.pageCount(), 1);
    const QSizeF size = pdf.pagePointSize(0);
    // Sizes are compared in tenths of a point: 210 mm is 595.276 points, hence 5953, and 140 mm
    // gives 3969.
    QCOMPARE(qRound(size.width() * 10), qRound(210 / 25.4 * 72 * 10));
    QCOMPARE(qRound(size.height() * 10), qRound(140 / 25.4 * 72 * 10));
    // The PDF names a glyph that two code points share (子 and the radical ⼦) by either; both read the same.
    QCOMPARE(pdf.getAllText(0)
                 .text()
                 .simplified()
                 .remove(QLatin1Char(' '))
                 .normalized(QString::NormalizationForm_KC),
             QStringLiteral("电子发票"));
}

void TestOfdDocument::pagesInOrderWithTheirOwnSizes() {
    OfdFixture f;
    // The third rectangle is doubled downwards to 20 x 20 mm, so that part of it remains inside a
    // crop that starts at (10, 10).
    f.pages = {
        rect(QStringLiteral("0 0 20 10"), QStringLiteral("255 0 0")),
        rect(QStringLiteral("0 0 20 10"), QStringLiteral("0 0 255")),
        rect(QStringLiteral("0 0 20 10"), QStringLiteral("0 160 0"), QStringLiteral("CTM=\"1 0 0 2 0 0\""))};
    // One entry per page. The empty one leaves the first page with the document's default of 100 x
    // 50 mm.
    f.pageAreas = {
        QString(), QStringLiteral("<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>"),
        QStringLiteral(
            "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox><ofd:CropBox>10 10 50 25</ofd:CropBox>")};
    auto document = OfdDocument::open(f.bytes());
    QCOMPARE(document->pageCount(), 3);
    const double pt = 72 / 25.4;
    QCOMPARE(document->pageSizePoints(0), QSizeF(100 * pt, 50 * pt));
    QCOMPARE(document->pageSizePoints(1), QSizeF(210 * pt, 297 * pt));
    QCOMPARE(document->pageSizePoints(2), QSizeF(50 * pt, 25 * pt));
    // Page 2 is the blue one; page 3 is cut to its CropBox, whose corner holds the last 10 mm of the
    // rectangle.
    QCOMPARE(QColor(OfdRenderer::renderImage(*document, 1, 1).pixel(10, 10)), QColor(blue));
    const QImage cropped = OfdRenderer::renderImage(*document, 2, pixelsPerPoint);
    // The crop of 50 x 25 mm gives 200 x 100 pixels at 4 per mm, and its corner becomes the
    // picture's origin. Green therefore ends 10 mm in, between the two probes below.
    QCOMPARE(cropped.size(), QSize(200, 100));
    QVERIFY(check(cropped, {{0, 0, 9.5, 0.5}, green}).isEmpty());
    QVERIFY(check(cropped, {{10.5, 0, 5, 5}, white}).isEmpty());
}

void TestOfdDocument::invoiceFieldsFromTags_data() {
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QStringList>("expected"); // number, code, date, seller, buyer, amount, tax, total, kind

    QTest::addRow("values as text")
        << QStringLiteral(
               "<eInvoice><InvoiceCode>044002100111</InvoiceCode><InvoiceNo>12345678</InvoiceNo>"
               "<IssueDate>2026年12月01日</IssueDate><SellerName>甲公司</SellerName><BuyerName>乙公司"
               "</BuyerName><TaxExclusiveTotalAmount>100.00</TaxExclusiveTotalAmount><TaxTotalAmount>13.00"
               "</TaxTotalAmount><TaxInclusiveTotalAmount>113.00</TaxInclusiveTotalAmount>"
               "<InvoiceKindCode>10</InvoiceKindCode></eInvoice>")
        << QStringList{"12345678", "044002100111", "2026年12月01日", "甲公司", "乙公司",
                       "100.00",   "13.00",        "113.00",         "10"};
    // The references name the text objects 20 and 21 that the test puts on its page. The seller is
    // also nested here, as Name inside Seller instead of SellerName.
    QTest::addRow("values by reference to text objects")
        << QStringLiteral(
               "<eInvoice xmlns:ofd=\"http://www.ofdspec.org/2016\"><InvoiceNo><ofd:ObjectRef "
               "PageRef=\"100\">"
               "20</ofd:ObjectRef></InvoiceNo><Seller><Name><ofd:ObjectRef PageRef=\"100\">21</ofd:ObjectRef>"
               "</Name></Seller></eInvoice>")
        << QStringList{"26442000000012345678", "", "", "丙商店", "", "", "", "", ""};
    // One empty string for each of the nine fields.
    QTest::addRow("no invoice fields")
        << QStringLiteral("<Other><Note>x</Note></Other>") << QStringList(9, QString());
}

void TestOfdDocument::invoiceFieldsFromTags() {
    QFETCH(QString, tags);
    QFETCH(QStringList, expected);
    OfdFixture f;
    f.invoiceTags = tags;
    // Each row gets these two objects, so in the row without invoice fields their text must not
    // find its way into the result.
    f.pages = {QStringLiteral(
        "<ofd:TextObject ID=\"20\" Boundary=\"0 0 50 10\" Font=\"1\" Size=\"3\"><ofd:TextCode "
        "X=\"0\" Y=\"5\">26442000000012345678</ofd:TextCode></ofd:TextObject>"
        "<ofd:TextObject ID=\"21\" Boundary=\"0 10 50 10\" Font=\"1\" Size=\"3\"><ofd:TextCode "
        "X=\"0\" Y=\"5\">丙商店</ofd:TextCode></ofd:TextObject>")};
    auto document = OfdDocument::open(f.bytes());
    const OfdInvoiceFields fields = document->invoiceFields();
    // The order has to match the `expected` column, as the lists are compared by position.
    const QStringList got{fields.number, fields.code, fields.date,  fields.seller,  fields.buyer,
                          fields.amount, fields.tax,  fields.total, fields.kindCode};
    QCOMPARE(got, expected);
}

QTEST_MAIN(TestOfdDocument)
#include "tst_ofd_document.moc"
