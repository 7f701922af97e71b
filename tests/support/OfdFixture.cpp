#include "support/OfdFixture.h"

#include <QBuffer>
#include <QImage>

#include <zlib.h>

namespace {

const QString ns = QStringLiteral("xmlns:ofd=\"http://www.ofdspec.org/2016\"");

QByteArray xml(const QString& body) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body).toUtf8();
}

} // namespace

ZipWriter::Entries OfdFixture::entries() const {
    ZipWriter::Entries out;
    QString signatures;
    if (!sealDer.isEmpty())
        signatures = QStringLiteral("<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>");
    out.append({QStringLiteral("OFD.xml"),
                ofdXml.isEmpty() ? xml(QStringLiteral("<ofd:OFD %1 Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody>"
                                                      "<ofd:DocInfo><ofd:DocID>t</ofd:DocID></ofd:DocInfo>"
                                                      "<ofd:DocRoot>%2</ofd:DocRoot>%3</ofd:DocBody></ofd:OFD>")
                                       .arg(ns, docRoot, signatures))
                                 : ofdXml});
    QString pageRefs;
    for (int i = 0; i < pages.size(); ++i)
        pageRefs += QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(100 + i).arg(i);
    const QString tpl = templateBody.isEmpty()
                            ? QString()
                            : QStringLiteral("<ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpls/Tpl_0/Content.xml\" ZOrder=\"%1\"/>")
                                  .arg(templateZOrder);
    out.append({QStringLiteral("Doc_0/Document.xml"),
                xml(QStringLiteral("<ofd:Document %1><ofd:CommonData><ofd:MaxUnitID>999</ofd:MaxUnitID>"
                                   "<ofd:PageArea><ofd:PhysicalBox>%2</ofd:PhysicalBox></ofd:PageArea>"
                                   "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
                                   "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>%3</ofd:CommonData>"
                                   "<ofd:Pages>%4</ofd:Pages>%5%6</ofd:Document>")
                        .arg(ns, pageBox, tpl, pageRefs,
                             annotations.isEmpty() ? QString()
                                                   : QStringLiteral("<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"),
                             invoiceTags.isEmpty() ? QString()
                                                   : QStringLiteral("<ofd:CustomTags>Tags/CustomTag.xml</ofd:CustomTags>")))});
    out.append({QStringLiteral("Doc_0/PublicRes.xml"),
                xml(QStringLiteral("<ofd:Res %1 BaseLoc=\"Res\">%2</ofd:Res>").arg(ns, publicRes))});
    out.append({QStringLiteral("Doc_0/DocumentRes.xml"),
                xml(QStringLiteral("<ofd:Res %1 BaseLoc=\"Res\">%2</ofd:Res>").arg(ns, documentRes))});
    if (!templateBody.isEmpty())
        out.append({QStringLiteral("Doc_0/Tpls/Tpl_0/Content.xml"),
                    xml(QStringLiteral("<ofd:Page %1><ofd:Content><ofd:Layer ID=\"3\">%2</ofd:Layer></ofd:Content></ofd:Page>")
                            .arg(ns, templateBody))});
    for (int i = 0; i < pages.size(); ++i) {
        const QString area = i < pageAreas.size() && !pageAreas[i].isEmpty()
                                 ? QStringLiteral("<ofd:Area>%1</ofd:Area>").arg(pageAreas[i])
                                 : QString();
        const QString useTpl = templateBody.isEmpty() ? QString() : QStringLiteral("<ofd:Template TemplateID=\"2\"/>");
        out.append({QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i),
                    xml(QStringLiteral("<ofd:Page %1>%2%3<ofd:Content><ofd:Layer ID=\"4\" Type=\"Body\">%4</ofd:Layer>%5"
                                       "</ofd:Content></ofd:Page>")
                            .arg(ns, area, useTpl, pages[i], i == 0 ? page1Layers : QString()))});
    }
    if (!annotations.isEmpty()) {
        out.append({QStringLiteral("Doc_0/Annots/Annotations.xml"),
                    xml(QStringLiteral("<ofd:Annotations %1><ofd:Page PageID=\"100\"><ofd:FileLoc>Page_0/Annotation.xml"
                                       "</ofd:FileLoc></ofd:Page></ofd:Annotations>")
                            .arg(ns))});
        out.append({QStringLiteral("Doc_0/Annots/Page_0/Annotation.xml"),
                    xml(QStringLiteral("<ofd:PageAnnot %1>%2</ofd:PageAnnot>").arg(ns, annotations))});
    }
    if (!sealDer.isEmpty()) {
        out.append({QStringLiteral("Doc_0/Signs/Signatures.xml"),
                    xml(QStringLiteral("<ofd:Signatures %1><ofd:Signature ID=\"1\" Type=\"Seal\" "
                                       "BaseLoc=\"/Doc_0/Signs/Sign_0/Signature.xml\"/></ofd:Signatures>")
                            .arg(ns))});
        out.append({QStringLiteral("Doc_0/Signs/Sign_0/Signature.xml"),
                    xml(QStringLiteral("<ofd:Signature %1><ofd:SignedInfo><ofd:Provider ProviderName=\"t\"/>"
                                       "<ofd:StampAnnot ID=\"1\" PageRef=\"100\" Boundary=\"%2\"/></ofd:SignedInfo>"
                                       "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue></ofd:Signature>")
                            .arg(ns, sealBox))});
        out.append({QStringLiteral("Doc_0/Signs/Sign_0/SignedValue.dat"), sealDer});
    }
    if (!invoiceTags.isEmpty()) {
        out.append({QStringLiteral("Doc_0/Tags/CustomTag.xml"),
                    xml(QStringLiteral("<ofd:CustomTags %1><ofd:CustomTag NameSpace=\"urn:invoice\">"
                                       "<ofd:FileLoc>CustomTag_Invoice.xml</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>")
                            .arg(ns))});
        out.append({QStringLiteral("Doc_0/Tags/CustomTag_Invoice.xml"), xml(invoiceTags)});
    }
    out.append(extra);
    return out;
}

QByteArray OfdFixture::der(quint8 tag, const QByteArray& contents) {
    QByteArray out(1, char(tag));
    const qsizetype n = contents.size();
    if (n < 0x80) {
        out.append(char(n));
    } else {
        QByteArray length;
        for (qsizetype v = n; v > 0; v >>= 8)
            length.prepend(char(v & 0xff));
        out.append(char(0x80 | length.size()));
        out.append(length);
    }
    return out + contents;
}

QByteArray OfdFixture::sesSignature(const QByteArray& picture, const QByteArray& type) {
    const QByteArray integer4 = der(0x02, QByteArray(1, 4));
    const QByteArray header = der(0x30, der(0x16, "ES") + integer4 + der(0x16, "vendor"));
    const QByteArray property = der(0x30, der(0x02, QByteArray(1, 1)) + der(0x0c, "发票专用章") + der(0x02, QByteArray(1, 1))
                                              + der(0x30, der(0x04, "cert")) + der(0x18, "20261216000000Z"));
    const QByteArray pictureInfo =
        der(0x30, der(0x16, type) + der(0x04, picture) + der(0x02, QByteArray(1, 40)) + der(0x02, QByteArray(1, 40)));
    const QByteArray sealInfo = der(0x30, header + der(0x16, "1") + property + pictureInfo);
    const QByteArray oid = der(0x06, QByteArray::fromHex("2a811ccf55018375"));
    const QByteArray seal = der(0x30, sealInfo + der(0x04, "maker cert") + oid + der(0x03, QByteArray(9, '\0')));
    const QByteArray toSign = der(0x30, integer4 + seal + der(0x18, "20261216000000Z") + der(0x03, QByteArray(33, '\0'))
                                            + der(0x16, "/Doc_0/Signs/Sign_0/Signature.xml"));
    return der(0x30, toSign + der(0x04, "signer cert") + oid + der(0x03, QByteArray(65, '\0')));
}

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

QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    const QByteArray body = type + data;
    return be32(quint32(data.size())) + body
           + be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

} // namespace

QByteArray OfdFixture::pngClaiming(quint32 width, quint32 height) {
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x00\x00\x00\x00", 5);
    const QByteArray rows = qCompress(QByteArray(4096, '\0')).mid(4); // zlib stream of the first rows
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", rows) + chunk("IEND", {});
}
