#pragma once

#include "ofd/OfdInvoiceFields.h"
#include "ofd/OfdLimits.h"
#include "ofd/OfdResources.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

class QPainter;

namespace tessavo::ofd {

class OfdArchive;
class XmlElement;

// One OFD file: its first document's pages, templates, resources, annotations and seals. Every XML entry
// the pages need, and every seal, is read when the file opens, so a damaged file fails there; images and
// fonts are read when a page is painted. Throws OfdError.
class OfdDocument {
public:
    struct TemplateUse {
        const XmlElement* content = nullptr;
        bool foreground = false;
    };
    struct Seal {
        QRectF boundary; // mm, on the page
        QImage picture;
    };
    struct Page {
        QString id;
        const XmlElement* content = nullptr;
        QRectF physicalBox; // mm
        QRectF cropBox;     // mm, empty when the page has none
        std::vector<TemplateUse> templates;
        std::vector<const XmlElement*> annotations; // Annot elements
        std::vector<Seal> seals;
    };

    static std::unique_ptr<OfdDocument> open(QByteArray bytes, const OfdLimits& limits = {});
    ~OfdDocument();

    int pageCount() const { return int(_pages.size()); }
    const Page& page(int index) const { return _pages.at(std::size_t(index)); }
    // The visible box of a page in mm: its CropBox when it has one, else its PhysicalBox.
    QRectF pageBox(int index) const;
    // The size the engine measures, in points.
    QSizeF pageSizePoints(int index) const;

    const OfdResources& resources() const { return _resources; }
    const OfdLimits& limits() const { return _limits; }
    // The invoice's fields from its tags; empty when it has none or they cannot be read.
    OfdInvoiceFields invoiceFields();
    // The text of a text object (its TextCodes joined), empty when the page or object is unknown.
    QString objectText(const QString& pageId, const QString& objectId) const;

    // A multimedia resource decoded under the pixel limit (cached); throws OfdError(BadImage).
    QImage image(const QString& resourceId);
    // An embedded font at `pixelSize`; an invalid QRawFont when the font has no file or it does not load.
    // `forPdf`: the font is registered with the process's font database for as long as the document
    // lives, which is what lets a PDF writer embed it as a font (text stays text) instead of outlines.
    QRawFont embeddedFont(const QString& resourceId, double pixelSize, bool forPdf = false);

    // Decodes a picture under the limits; throws OfdError(BadImage) naming `entry`.
    static QImage decodePicture(const QByteArray& bytes, qint64 maxPixels, const QString& entry);

private:
    OfdDocument(QByteArray bytes, const OfdLimits& limits);
    const XmlElement* load(const QString& path);
    void readDocument(const QString& docRoot);
    void readAnnotations(const QString& docDir, const XmlElement& document);
    void readSignatures(const QString& path);

    OfdLimits _limits;
    std::unique_ptr<OfdArchive> _archive;
    std::vector<std::unique_ptr<XmlElement>> _xml;
    OfdResources _resources;
    std::vector<Page> _pages;
    QString _docDir;
    const XmlElement* _document = nullptr;
    int _xmlElements = 0; // read so far, against the limit for the whole file
    QHash<QString, QImage> _images;
    QHash<QString, QByteArray> _fontData;
    QHash<QString, QRawFont> _registeredFonts; // by resource ID, at pixel size 1; invalid: not usable
    std::vector<int> _applicationFonts;
};

} // namespace tessavo::ofd
