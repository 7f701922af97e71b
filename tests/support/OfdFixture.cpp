/*
 * Turns the fields of a fixture into the entries of an OFD package, and makes the pictures and DER
 * structures that go into it. entries() writes the fixed parts first, then the optional ones; an
 * optional part takes both a reference in a parent XML and an entry of its own, and both hang on
 * the same field being non-empty. The parts find each other by fixed IDs and paths, so a change to
 * one has to be made on both sides. sampleInvoice() fills the fields with a whole invoice, using
 * the drawing and DER helpers.
 */
#include "support/OfdFixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <zlib.h>

namespace {

const QString ns = QStringLiteral("xmlns:ofd=\"http://www.ofdspec.org/2016\"");

// `body` goes in as it is: callers supply well-formed, escaped XML. toUtf8() keeps the bytes in
// step with the declared encoding.
QByteArray xml(const QString& body) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body).toUtf8();
}

} // namespace

ZipWriter::Entries OfdFixture::entries() const {
    ZipWriter::Entries out;
    QString signatures;
    if (!sealDer.isEmpty())
        signatures = QStringLiteral("<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>");
    // A custom ofdXml drops docRoot and the signatures reference, though the Signs parts are still
    // written. docRoot changes only the reference: the document itself stays at
    // Doc_0/Document.xml.
    out.append({QStringLiteral("OFD.xml"),
                ofdXml.isEmpty()
                    ? xml(QStringLiteral("<ofd:OFD %1 Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody>"
                                         "<ofd:DocInfo><ofd:DocID>t</ofd:DocID></ofd:DocInfo>"
                                         "<ofd:DocRoot>%2</ofd:DocRoot>%3</ofd:DocBody></ofd:OFD>")
                              .arg(ns, docRoot, signatures))
                    : ofdXml});
    QString pageRefs;
    // IDs count from 100 and folders from 0, so the third page is ID 102 in Page_2. The
    // annotations, the seal and the invoice tags name page 1 as 100.
    for (int i = 0; i < pages.size(); ++i)
        pageRefs +=
            QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(100 + i).arg(i);
    const QString tpl =
        templateBody.isEmpty()
            ? QString()
            : QStringLiteral("<ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpls/Tpl_0/Content.xml\" ZOrder=\"%1\"/>")
                  .arg(templateZOrder);
    // All values go into one arg() call, which fills the markers in a single pass: a "%1" inside a
    // field's text is not replaced again.
    out.append(
        {QStringLiteral("Doc_0/Document.xml"),
         xml(QStringLiteral("<ofd:Document %1><ofd:CommonData><ofd:MaxUnitID>999</ofd:MaxUnitID>"
                            "<ofd:PageArea><ofd:PhysicalBox>%2</ofd:PhysicalBox></ofd:PageArea>"
                            "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
                            "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>%3</ofd:CommonData>"
                            "<ofd:Pages>%4</ofd:Pages>%5%6</ofd:Document>")
                 .arg(ns, pageBox, tpl, pageRefs,
                      annotations.isEmpty()
                          ? QString()
                          : QStringLiteral("<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"),
                      invoiceTags.isEmpty()
                          ? QString()
                          : QStringLiteral("<ofd:CustomTags>Tags/CustomTag.xml</ofd:CustomTags>")))});
    // Both resource parts are written even when empty, because Document.xml names them
    // unconditionally. BaseLoc "Res" makes their file names relative to Doc_0/Res, where
    // sampleInvoice() puts its font and QR picture.
    out.append({QStringLiteral("Doc_0/PublicRes.xml"),
                xml(QStringLiteral("<ofd:Res %1 BaseLoc=\"Res\">%2</ofd:Res>").arg(ns, publicRes))});
    out.append({QStringLiteral("Doc_0/DocumentRes.xml"),
                xml(QStringLiteral("<ofd:Res %1 BaseLoc=\"Res\">%2</ofd:Res>").arg(ns, documentRes))});
    if (!templateBody.isEmpty())
        out.append(
            {QStringLiteral("Doc_0/Tpls/Tpl_0/Content.xml"),
             xml(QStringLiteral(
                     "<ofd:Page %1><ofd:Content><ofd:Layer ID=\"3\">%2</ofd:Layer></ofd:Content></ofd:Page>")
                     .arg(ns, templateBody))});
    for (int i = 0; i < pages.size(); ++i) {
        // pageAreas may be shorter than pages, and an empty string also means no Area: {"", box}
        // gives only the second page its own.
        const QString area = i < pageAreas.size() && !pageAreas[i].isEmpty()
                                 ? QStringLiteral("<ofd:Area>%1</ofd:Area>").arg(pageAreas[i])
                                 : QString();
        const QString useTpl =
            templateBody.isEmpty() ? QString() : QStringLiteral("<ofd:Template TemplateID=\"2\"/>");
        // pages[i] lands inside the Body layer, but page1Layers comes after that layer closes, so
        // it must hold complete Layer elements.
        out.append({QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i),
                    xml(QStringLiteral(
                            "<ofd:Page %1>%2%3<ofd:Content><ofd:Layer ID=\"4\" Type=\"Body\">%4</ofd:Layer>%5"
                            "</ofd:Content></ofd:Page>")
                            .arg(ns, area, useTpl, pages[i], i == 0 ? page1Layers : QString()))});
    }
    if (!annotations.isEmpty()) {
        out.append({QStringLiteral("Doc_0/Annots/Annotations.xml"),
                    xml(QStringLiteral(
                            "<ofd:Annotations %1><ofd:Page PageID=\"100\"><ofd:FileLoc>Page_0/Annotation.xml"
                            "</ofd:FileLoc></ofd:Page></ofd:Annotations>")
                            .arg(ns))});
        out.append({QStringLiteral("Doc_0/Annots/Page_0/Annotation.xml"),
                    xml(QStringLiteral("<ofd:PageAnnot %1>%2</ofd:PageAnnot>").arg(ns, annotations))});
    }
    // The path of Signature.xml is also written into the signed data by sesSignature(); move both
    // together.
    if (!sealDer.isEmpty()) {
        out.append({QStringLiteral("Doc_0/Signs/Signatures.xml"),
                    xml(QStringLiteral("<ofd:Signatures %1><ofd:Signature ID=\"1\" Type=\"Seal\" "
                                       "BaseLoc=\"/Doc_0/Signs/Sign_0/Signature.xml\"/></ofd:Signatures>")
                            .arg(ns))});
        out.append(
            {QStringLiteral("Doc_0/Signs/Sign_0/Signature.xml"),
             xml(QStringLiteral("<ofd:Signature %1><ofd:SignedInfo><ofd:Provider ProviderName=\"t\"/>"
                                "<ofd:StampAnnot ID=\"1\" PageRef=\"100\" Boundary=\"%2\"/></ofd:SignedInfo>"
                                "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>")
                     .arg(ns, sealBox))});
        out.append({QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat"), sealDer});
    }
    // invoiceTags is a whole document here, not inner XML: it needs its own root element and must
    // declare any prefix it uses.
    if (!invoiceTags.isEmpty()) {
        out.append(
            {QStringLiteral("Doc_0/Tags/CustomTag.xml"),
             xml(QStringLiteral(
                     "<ofd:CustomTags %1><ofd:CustomTag NameSpace=\"urn:invoice\">"
                     "<ofd:FileLoc>CustomTag_Invoice.xml</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>")
                     .arg(ns))});
        out.append({QStringLiteral("Doc_0/Tags/CustomTag_Invoice.xml"), xml(invoiceTags)});
    }
    // Extra entries are appended, not merged: one that repeats a name from above leaves both in
    // the list.
    out.append(extra);
    return out;
}

QByteArray OfdFixture::der(quint8 tag, const QByteArray& contents) {
    QByteArray out(1, char(tag));
    const qsizetype n = contents.size();
    if (n < 0x80) {
        out.append(char(n));
    } else {
        // Long form: a first byte of 0x80 plus the number of length bytes, then the length, high
        // byte first. For 300 bytes the loop prepends 2c, then 01, giving 82 01 2c.
        QByteArray length;
        for (qsizetype v = n; v > 0; v >>= 8)
            length.prepend(char(v & 0xff));
        out.append(char(0x80 | length.size()));
        out.append(length);
    }
    return out + contents;
}

// Built from the inside out, since der() needs an element's finished contents to write its length:
// the seal's parts, the seal, the data to sign, then the outer sequence. The certificate fields
// hold plain words, so the result serves to read the layout and the picture, not to verify a
// signature.
QByteArray OfdFixture::sesSignature(const QByteArray& picture, const QByteArray& type) {
    const QByteArray integer4 = der(0x02, QByteArray(1, 4));
    const QByteArray header = der(0x30, der(0x16, "ES") + integer4 + der(0x16, "vendor"));
    const QByteArray property =
        der(0x30, der(0x02, QByteArray(1, 1)) + der(0x0c, "发票专用章") + der(0x02, QByteArray(1, 1)) +
                      der(0x30, der(0x04, "cert")) + der(0x18, "20261216000000Z"));
    // Each 40 fits one content byte because it is below 128; from 128 on, a DER integer needs a
    // leading zero byte to stay positive.
    const QByteArray pictureInfo = der(0x30, der(0x16, type) + der(0x04, picture) +
                                                 der(0x02, QByteArray(1, 40)) + der(0x02, QByteArray(1, 40)));
    const QByteArray sealInfo = der(0x30, header + der(0x16, "1") + property + pictureInfo);
    // The hex is the identifier's contents already encoded, so der() adds just the tag and length.
    // The same element closes both the seal and the whole signature.
    const QByteArray oid = der(0x06, QByteArray::fromHex("2a811ccf55018375"));
    // The first byte of a BIT STRING counts its unused bits, so 9 zero bytes mean 8 bytes of
    // value; the 33 and 65 below give 32 and 64 in the same way.
    const QByteArray seal =
        der(0x30, sealInfo + der(0x04, "maker cert") + oid + der(0x03, QByteArray(9, '\0')));
    const QByteArray toSign =
        der(0x30, integer4 + seal + der(0x18, "20261216000000Z") + der(0x03, QByteArray(33, '\0')) +
                      der(0x16, "/Doc_0/Signs/Sign_0/Signature.xml"));
    return der(0x30, toSign + der(0x04, "signer cert") + oid + der(0x03, QByteArray(65, '\0')));
}

// An empty size makes a null image, which save() refuses, so the result is then an empty array.
QByteArray OfdFixture::png(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

namespace {

QByteArray be32(quint32 v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * (3 - i))) & 0xff);
    return out;
}

// The length field counts only `data`, while the CRC covers the type as well. IEND therefore has
// length 0 and a CRC over its four letters.
QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    const QByteArray body = type + data;
    return be32(quint32(data.size())) + body +
           be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

} // namespace

QByteArray OfdFixture::pngClaiming(quint32 width, quint32 height) {
    // Eight bits a sample, colour type 0 (grey), then default compression, filter and no
    // interlace: 13 bytes with the two sizes. The explicit 5 keeps the zero bytes, at which a
    // plain string would end.
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x00\x00\x00\x00", 5);
    // qCompress() puts a 4-byte size of its own in front, which PNG does not have. A grey row
    // takes width + 1 bytes, so at width 100 the 4096 bytes fill 40 rows, and above 4095 not even
    // one.
    const QByteArray rows = qCompress(QByteArray(4096, '\0')).mid(4); // zlib stream of the first rows
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", rows) +
           chunk("IEND", {});
}

QByteArray OfdFixture::sealPng() {
    QImage image(400, 260, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the background has to be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(220, 0, 0), 14));
    // The 14-pixel pen reaches 7 pixels beyond the oval, to 3 and 397 across and 3 and 257 down,
    // so the picture does not cut it.
    painter.drawEllipse(QRectF(10, 10, 380, 240));
    painter.fillRect(QRectF(120, 170, 160, 40), QColor(220, 0, 0));
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

namespace {

// `y` is the baseline: the box starts at y - size and the text sits `size` below its top, so size
// 3.5 at y 20 gives a top of 16.5 and a baseline of 20. `text` must already be escaped for XML.
QString textObject(int id, const QString& font, double size, double x, double y, const QString& text,
                   const QString& colour = QStringLiteral("0 0 0")) {
    // "g n d" repeats the advance d n times: "100.00" in font 3 at size 3.5 gets "g 5 2.1". Font 3
    // moves 0.6 of the size a character, the others a full size. The count is kept at 1 or more
    // for short texts. The text is filled in last, so a percent sign in it is left alone.
    return QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"%2 %3 150 8\" Font=\"%4\" Size=\"%5\">"
                          "<ofd:FillColor Value=\"%6\"/><ofd:TextCode X=\"0\" Y=\"%7\" DeltaX=\"g %8 %9\">%10"
                          "</ofd:TextCode></ofd:TextObject>")
        .arg(id)
        .arg(x)
        .arg(y - size)
        .arg(font)
        .arg(size)
        .arg(colour)
        .arg(size)
        .arg(std::max<qsizetype>(text.size() - 1, 1))
        .arg(font == QLatin1String("3") ? size * 0.6 : size)
        .arg(text);
}

// The boundary is the whole 210 x 140 page, so the end points are page millimetres.
QString line(double x1, double y1, double x2, double y2, double width = 0.25) {
    return QStringLiteral(
               "<ofd:PathObject ID=\"9\" Boundary=\"0 0 210 140\" LineWidth=\"%5\"><ofd:StrokeColor "
               "Value=\"128 0 0\"/><ofd:AbbreviatedData>M %1 %2 L %3 "
               "%4</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(x1)
        .arg(y1)
        .arg(x2)
        .arg(y2)
        .arg(width);
}

} // namespace

OfdFixture OfdFixture::sampleInvoice(const QByteArray& qrPng) {
    OfdFixture f;
    f.pageBox = QStringLiteral("0 0 210 140");
    QFile mono(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf"));
    // One flag decides both the FontFile element and the font entry, so the resources never name a
    // missing file. The fixture's contents thus depend on the fonts of the machine.
    const bool embedded = mono.open(QIODevice::ReadOnly);
    f.publicRes = QStringLiteral("<ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\" FamilyName=\"宋体\"/>"
                                 "<ofd:Font ID=\"2\" FontName=\"楷体\" FamilyName=\"楷体\"/>"
                                 "<ofd:Font ID=\"3\" FontName=\"CourierNewPSMT\">%1</ofd:Font></ofd:Fonts>")
                      .arg(embedded ? QStringLiteral("<ofd:FontFile>amounts.ttf</ofd:FontFile>") : QString());
    if (embedded)
        f.extra.append({QStringLiteral("Doc_0/Res/amounts.ttf"), mono.readAll()});
    f.documentRes =
        QStringLiteral("<ofd:MultiMedias><ofd:MultiMedia ID=\"6\" Type=\"Image\" Format=\"PNG\">"
                       "<ofd:MediaFile>qr.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    f.extra.append({QStringLiteral("Doc_0/Res/qr.png"), qrPng});

    // Ten characters at size 6 run from 70 to 130 mm, above the double rule.
    QString frame = textObject(50, QStringLiteral("2"), 6, 70, 14, QStringLiteral("电子发票（普通发票）"),
                               QStringLiteral("128 0 0"));
    frame += line(70, 16, 140, 16, 0.5) + line(70, 17, 140, 17, 0.5);
    // Unlike in line(), these points are relative to the boundary's corner: the frame spans 5 to
    // 205 mm across and 30 to 130 down.
    frame += QStringLiteral(
        "<ofd:PathObject ID=\"51\" Boundary=\"5 30 200 100\" LineWidth=\"0.35\"><ofd:StrokeColor "
        "Value=\"128 0 0\"/><ofd:AbbreviatedData>M 0 0 L 200 0 L 200 100 L 0 100 C"
        "</ofd:AbbreviatedData></ofd:PathObject>");
    for (double y : {55.0, 95.0, 105.0})
        frame += line(5, y, 205, y);
    frame += line(15, 30, 15, 55) + line(105, 30, 105, 55) + line(115, 30, 115, 55);
    // A label of five characters at 3.5 mm takes 17.5 mm, so the two that start at 150 end just
    // before their values at 168 in the page body.
    frame += textObject(52, QStringLiteral("1"), 3.5, 7, 40, QStringLiteral("购买方")) +
             textObject(53, QStringLiteral("1"), 3.5, 107, 40, QStringLiteral("销售方")) +
             textObject(54, QStringLiteral("1"), 3.5, 10, 101, QStringLiteral("价税合计（大写）")) +
             textObject(55, QStringLiteral("1"), 3.5, 150, 20, QStringLiteral("发票号码：")) +
             textObject(56, QStringLiteral("1"), 3.5, 150, 26, QStringLiteral("开票日期："));
    f.templateBody = frame;

    QString body;
    body += textObject(20, QStringLiteral("3"), 3.5, 168, 20, QStringLiteral("26442000000012345678"));
    body += textObject(21, QStringLiteral("1"), 3.5, 168, 26, QStringLiteral("2026年12月01日"));
    body += textObject(22, QStringLiteral("1"), 3.5, 17, 38, QStringLiteral("名称：乙科技有限公司"));
    body += textObject(23, QStringLiteral("1"), 3.5, 117, 38, QStringLiteral("名称：甲餐饮管理有限公司"));
    body += textObject(24, QStringLiteral("1"), 3.5, 10, 64, QStringLiteral("*餐饮服务*餐费"));
    body += textObject(25, QStringLiteral("3"), 3.5, 150, 64, QStringLiteral("100.00"));
    body += textObject(26, QStringLiteral("3"), 3.5, 185, 64, QStringLiteral("6.00"));
    body += textObject(27, QStringLiteral("1"), 3.5, 45, 101, QStringLiteral("壹佰零陆圆整"));
    body += textObject(28, QStringLiteral("3"), 3.5, 160, 101, QStringLiteral("¥106.00"));
    // An OFD image fills a unit square; the CTM enlarges it to the 20 x 20 mm of its boundary.
    // ResourceID 6 is the QR picture declared above.
    body += QStringLiteral(
        "<ofd:ImageObject ID=\"29\" Boundary=\"5 5 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"6\"/>");
    f.pages = {body};
    f.sealDer = sesSignature(sealPng());
    // 40 x 26 has the proportions of the 400 x 260 picture, so the oval is not distorted. The seal
    // lies over part of the title.
    f.sealBox = QStringLiteral("80 3 40 26");
    // The number and date are given by reference to text objects 20 and 21 on page 100, so those
    // IDs must stay as they are; the total is written out and has to match object 28.
    f.invoiceTags = QStringLiteral(
        "<eInvoice xmlns:ofd=\"http://www.ofdspec.org/2016\"><InvoiceNo><ofd:ObjectRef "
        "PageRef=\"100\">20</ofd:ObjectRef></InvoiceNo><IssueDate><ofd:ObjectRef PageRef=\"100\">21"
        "</ofd:ObjectRef></IssueDate><TaxInclusiveTotalAmount>106.00</TaxInclusiveTotalAmount>"
        "</eInvoice>");
    return f;
}
