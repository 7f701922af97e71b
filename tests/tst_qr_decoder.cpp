/*
 * Draws QR codes onto synthetic invoice pages and checks that the decoder returns the exact text
 * they were made from. A data table drives one comparison, varying the background, rotation,
 * position, search area and search mode, with rows for pages that hold no code. A separate test
 * sends the same payload through a PDF that is written, loaded and rendered in memory, so the
 * pixels come from Qt PDF rather than straight from QPainter. The payload constant is both the
 * input and the expected result.
 */
#include "QrDecoder.h"
#include "support/QrImage.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTest>
#include <QTransform>

using namespace tessavo;

using tessavo::testing::qrImage;

namespace {

const QString digitalPayload = QStringLiteral("01,32,,24312000000012345678,2000.00,20240520,,B0E4");

// An invoice-sized page render: text and table lines, and the QR codes at the given places. Unpainted
// pixels stay transparent when `transparent`, as PDFium leaves them.
QImage page(const QList<std::pair<QImage, QPoint>>& codes, bool transparent) {
    // Premultiplied alpha is the format of all pages built here, so the row about straight alpha
    // has to convert its page explicitly.
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    // QImage's constructor leaves the pixels uninitialised, so the fill must come before any
    // painting, even for a transparent page.
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(40, 260, 1120, 480);
    // Lines fall at y = 320, 380 and so on to 680. The loop stops before 740, which is already the
    // frame's bottom edge (260 + 480).
    for (int y = 320; y < 740; y += 60)
        painter.drawLine(40, y, 1160, y);
    painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 20));
    painter.drawText(420, 80, QStringLiteral("电子发票（普通发票）"));
    painter.drawText(820, 140, QStringLiteral("发票号码：24312000000012345678"));
    // Codes are painted last, so one placed at (900, 500) lies on top of the table lines instead
    // of being crossed by them.
    for (const auto& [code, at] : codes)
        painter.drawImage(at, code);
    return image;
}

} // namespace

class TestQrDecoder : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void renderedPdf();
};

// The values of a row must follow the order of the columns, and the column names must match those
// fetched in decode(). An empty list of texts means that nothing may be found.
void TestQrDecoder::decode_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("cornerOnly");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QrDecoder::Search>("search");
    const auto thorough = QrDecoder::Search::Thorough;
    const auto drawn = QrDecoder::Search::Drawn;

    const QImage code = qrImage(digitalPayload, 3);
    QTest::addRow("on white, whole page")
        << page({{code, {60, 40}}}, false) << false << QStringList{digitalPayload} << thorough;
    QTest::addRow("on white, the corner only")
        << page({{code, {60, 40}}}, false) << true << QStringList{digitalPayload} << thorough;
    // A render's unpainted paper is transparent black: read as black, the code is lost.
    QTest::addRow("transparent render")
        << page({{code, {60, 40}}}, true) << false << QStringList{digitalPayload} << thorough;
    QTest::addRow("two modules a pixel, turned")
        << page({{qrImage(digitalPayload, 2).transformed(QTransform().rotate(90)), {80, 60}}}, true) << true
        << QStringList{digitalPayload} << thorough;
    const QString url =
        QStringLiteral("https://bcfp.example.gov.cn/verify?bill_num=12345678&total_amount=30000&开票方=深圳");
    QTest::addRow("a URL with Chinese, UTF-8")
        << page({{qrImage(url, 3), {60, 40}}}, false) << false << QStringList{url} << thorough;
    // At (900, 500) the code lies beyond the corner, so an empty result shows that the area limit
    // is obeyed. The straight alpha row below has a code at the same place and finds it by
    // searching the whole page.
    QTest::addRow("the code outside the corner")
        << page({{code, {900, 500}}}, false) << true << QStringList{} << thorough;
    QTest::addRow("no code") << page({}, true) << false << QStringList{} << thorough;
    QTest::addRow("empty image") << QImage() << false << QStringList{} << thorough;
    // The search that the renders of PDF pages get beyond the corner.
    QTest::addRow("drawn: transparent render")
        << page({{code, {60, 40}}}, true) << false << QStringList{digitalPayload} << drawn;
    QTest::addRow("drawn: straight alpha, as Qt PDF renders")
        << page({{code, {900, 500}}}, true).convertToFormat(QImage::Format_ARGB32) << false
        << QStringList{digitalPayload} << drawn;
    QTest::addRow("drawn: two modules a pixel, turned")
        << page({{qrImage(digitalPayload, 2).transformed(QTransform().rotate(90)), {700, 300}}}, true)
        << false << QStringList{digitalPayload} << drawn;
    QTest::addRow("drawn: no code") << page({}, true) << false << QStringList{} << drawn;
}

// A default QRect is null and asks for the whole image, while the corner is computed from the size
// of the row's own image.
void TestQrDecoder::decode() {
    QFETCH(QImage, image);
    QFETCH(bool, cornerOnly);
    QFETCH(QStringList, texts);
    QFETCH(QrDecoder::Search, search);
    // QImage shares its pixels implicitly, so this copy is cheap. A write through `image` would
    // detach it and leave `before` as the reference for the last comparison.
    const QImage before = image;
    QCOMPARE(QrDecoder::decode(image, cornerOnly ? QrDecoder::invoiceCorner(image.size()) : QRect(), search),
             texts);
    QCOMPARE(image, before);
}

// The path the workers take: a PDF page with the QR as an image, rendered by PDFium at twice its size.
void TestQrDecoder::renderedPdf() {
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter first and then the writer, which completes the PDF
        // before the buffer is closed and read.
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QSizeF(240, 140), QPageSize::Millimeter));
        writer.setPageMargins({});
        // At 72 dpi a drawing unit is one point, and without margins the origin is the page
        // corner. The 60-point code at (20, 15) therefore covers about 120 x 120 pixels at (40,
        // 30) once rendered at double size.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.drawImage(QRectF(20, 15, 60, 60), qrImage(digitalPayload, 1));
        painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));
        painter.drawText(240, 40, QStringLiteral("电子发票（普通发票）"));
    }
    pdf.close();
    // Reopening puts the read position back at the start. The buffer is declared before the
    // document, so it outlives the document that reads from it.
    pdf.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&pdf);
    QCOMPARE(document.status(), QPdfDocument::Status::Ready);
    const QSize size = (document.pagePointSize(0) * 2).toSize();
    const QImage render = document.render(0, size);
    // Without an alpha channel the decoding below would no longer cover unpainted, transparent
    // paper.
    QVERIFY(render.hasAlphaChannel());
    QCOMPARE(QrDecoder::decode(render, QrDecoder::invoiceCorner(render.size())), QStringList{digitalPayload});
}

QTEST_MAIN(TestQrDecoder)
#include "tst_qr_decoder.moc"
