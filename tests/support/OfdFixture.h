#pragma once

#include "support/ZipWriter.h"

#include <QColor>
#include <QSize>
#include <QStringList>

// An OFD file made in the test: one document of pages 100 x 50 mm, with the parts a test asks for. XML
// members hold the inner XML of the element they name, with the "ofd:" prefix.
struct OfdFixture {
    QString pageBox = QStringLiteral("0 0 100 50"); // the document's default PhysicalBox
    QString publicRes;                              // Fonts, ColorSpaces, DrawParams
    QString documentRes;                            // MultiMedias
    QStringList pages{QString()};                   // each page's Body layer
    QStringList pageAreas;                          // a page's own Area, where given and not empty
    QString page1Layers;                            // more layers of page 1, after its Body layer
    QString templateBody;                           // a template's Body layer, used by every page
    QString templateZOrder = QStringLiteral("Background");
    QString annotations; // Annot elements of page 1
    QByteArray sealDer;  // a signature's value; its stamp on page 1
    QString sealBox = QStringLiteral("70 5 20 20");
    QString invoiceTags; // the invoice XML a CustomTag names
    QString docRoot = QStringLiteral("Doc_0/Document.xml");
    QByteArray ofdXml;        // replaces the generated OFD.xml when set
    ZipWriter::Entries extra; // more entries, written last

    ZipWriter::Entries entries() const;
    QByteArray bytes() const { return ZipWriter::write(entries()); }

    // An SES_Signature whose seal picture is `picture`, laid out as signing software writes it.
    static QByteArray sesSignature(const QByteArray& picture, const QByteArray& type = "PNG");
    // A DER element: tag byte and contents, with the length in the shortest form.
    static QByteArray der(quint8 tag, const QByteArray& contents);
    static QByteArray png(QSize size, const QColor& colour);
    // A valid PNG header (checksums right) claiming `width` x `height` grey pixels, with a few bytes of
    // image data: a decompression bomb that a decoder must refuse before it allocates.
    static QByteArray pngClaiming(quint32 width, quint32 height);
    // A one-page e-invoice of 210 x 140 mm as issuers lay it out: a template with the frame and title, text
    // in mapped families and in an embedded font (Liberation Mono, when installed), the QR code picture
    // `qrPng` at (5, 5, 20, 20) mm, a red seal at (80, 3, 40, 26) mm, the invoice tags.
    static OfdFixture sampleInvoice(const QByteArray& qrPng);
    // The red oval seal picture of sampleInvoice(), transparent around it.
    static QByteArray sealPng();
};
