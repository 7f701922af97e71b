/*
 * Turns an OFD archive into pages ready to paint. The constructor follows OFD.xml to the document
 * root, where readDocument collects resources and templates, then pages, then annotations;
 * readSignatures comes last because seals are attached to existing pages by ID. load keeps each
 * parsed tree in _xml, so the raw element pointers held by pages and templates stay valid as long
 * as the document. Images, fonts and invoice tags are read later through the same archive and draw
 * on the same size limits.
 */
#include "ofd/OfdDocument.h"

#include "ofd/AbbreviatedPath.h"
#include "ofd/OfdArchive.h"
#include "ofd/OfdError.h"
#include "ofd/OfdRenderer.h"
#include "ofd/SesSignature.h"
#include "ofd/XmlElement.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QImageReader>

namespace tessavo::ofd {

namespace {

constexpr double pointsPerMm = 72.0 / 25.4;

// A missing area gives an empty box, the same result callers test for before falling back to
// another box.
QRectF areaBox(const XmlElement* area, const QString& name) {
    return area ? parseBox(area->childText(name)) : QRectF();
}

} // namespace

// The constructor is private, so std::make_unique cannot reach it.
std::unique_ptr<OfdDocument> OfdDocument::open(QByteArray bytes, const OfdLimits& limits) {
    return std::unique_ptr<OfdDocument>(new OfdDocument(std::move(bytes), limits));
}

// Registration with QFontDatabase is process-wide and would otherwise outlast the document.
OfdDocument::~OfdDocument() {
    for (int id : _applicationFonts)
        QFontDatabase::removeApplicationFont(id);
}

OfdDocument::OfdDocument(QByteArray bytes, const OfdLimits& limits)
    : _limits(limits)
    , _archive(std::make_unique<OfdArchive>(std::move(bytes), limits)) {
    if (!_archive->contains(QStringLiteral("OFD.xml")))
        throw OfdError(OfdErrorCause::NotAContainer, QStringLiteral("a ZIP archive without OFD.xml"));
    const XmlElement* ofd = load(QStringLiteral("OFD.xml"));
    const XmlElement* body = ofd->child(QStringLiteral("DocBody"));
    const QString docRoot = body ? body->childText(QStringLiteral("DocRoot")) : QString();
    if (docRoot.isEmpty())
        throw OfdError(OfdErrorCause::NoDocument, QStringLiteral("OFD.xml names no document"));
    const QString docPath = OfdArchive::resolve(QString(), docRoot);
    if (!_archive->contains(docPath))
        throw OfdError(OfdErrorCause::NoDocument, QStringLiteral("the document root is not in the file"),
                       docRoot);
    readDocument(docPath);
    // body cannot be null here: without it docRoot is empty and the constructor has already
    // thrown.
    const QString signatures = body->childText(QStringLiteral("Signatures"));
    if (!signatures.isEmpty())
        readSignatures(OfdArchive::resolve(QString(), signatures));
}

// The element limit covers the whole file: with a limit of 1000 and 300 elements read so far, the
// next parse may use 700. Nothing is looked up in _xml, so loading a path twice parses and counts
// it twice. The returned pointer survives growth of _xml, because the vector moves the owning
// pointers and not the elements.
const XmlElement* OfdDocument::load(const QString& path) {
    int read = 0;
    _xml.push_back(XmlElement::parse(_archive->read(path), path, _limits.maxXmlElements - _xmlElements,
                                     _limits.maxXmlDepth, &read));
    _xmlElements += read;
    return _xml.back().get();
}

void OfdDocument::readDocument(const QString& docPath) {
    _docDir = OfdArchive::dirOf(docPath);
    _document = load(docPath);
    const XmlElement* common = _document->child(QStringLiteral("CommonData"));
    const XmlElement* pageArea = common ? common->child(QStringLiteral("PageArea")) : nullptr;
    // Templates are collected before the page loop so that pages can refer to them by ID. With a
    // repeated ID the later template replaces the earlier one.
    QHash<QString, TemplateUse> templates;
    if (common) {
        for (const auto& c : common->children()) {
            if (c->name() == QLatin1String("PublicRes") || c->name() == QLatin1String("DocumentRes")) {
                const QString path = OfdArchive::resolve(_docDir, c->text());
                _resources.add(*load(path), path);
            } else if (c->name() == QLatin1String("TemplatePage")) {
                TemplateUse use;
                use.content = load(OfdArchive::resolve(_docDir, c->attr(QStringLiteral("BaseLoc"))));
                // A missing ZOrder, or a value other than "Foreground", puts the template behind
                // the page content.
                use.foreground = c->attr(QStringLiteral("ZOrder")) == QLatin1String("Foreground");
                templates.insert(c->attr(QStringLiteral("ID")), use);
            }
        }
    }
    const XmlElement* pages = _document->child(QStringLiteral("Pages"));
    const std::vector<const XmlElement*> pageRefs =
        pages ? pages->childrenNamed(QStringLiteral("Page")) : std::vector<const XmlElement*>();
    if (pageRefs.empty())
        throw OfdError(OfdErrorCause::NoDocument, QStringLiteral("the document has no pages"), docPath);
    if (int(pageRefs.size()) > _limits.maxPages)
        throw OfdError(OfdErrorCause::NoDocument, QStringLiteral("more than %1 pages").arg(_limits.maxPages));
    for (const XmlElement* ref : pageRefs) {
        Page page;
        page.id = ref->attr(QStringLiteral("ID"));
        const QString path = OfdArchive::resolve(_docDir, ref->attr(QStringLiteral("BaseLoc")));
        page.content = load(path);
        const XmlElement* area = page.content->child(QStringLiteral("Area"));
        page.physicalBox = areaBox(area, QStringLiteral("PhysicalBox"));
        // QRectF counts a width or height of zero or less as empty, so such a box falls back like
        // a missing one.
        if (page.physicalBox.isEmpty())
            page.physicalBox = areaBox(pageArea, QStringLiteral("PhysicalBox"));
        page.cropBox = areaBox(area, QStringLiteral("CropBox"));
        // The document's CropBox is used only when neither the page nor the document gives a
        // PhysicalBox. A page that has just a PhysicalBox is therefore shown whole.
        if (page.cropBox.isEmpty() && page.physicalBox.isEmpty())
            page.cropBox = areaBox(pageArea, QStringLiteral("CropBox"));
        if (page.physicalBox.isEmpty() && page.cropBox.isEmpty())
            throw OfdError(OfdErrorCause::NoDocument, QStringLiteral("a page without a size"), path);
        // The same choice as pageBox, made here on the local page because it is not in _pages yet.
        const QRectF box = page.cropBox.isEmpty() ? page.physicalBox : page.cropBox;
        if (box.width() > _limits.maxPageSideMm || box.height() > _limits.maxPageSideMm)
            throw OfdError(OfdErrorCause::NoDocument,
                           QStringLiteral("a page of %1 x %2 mm").arg(box.width()).arg(box.height()), path);
        for (const XmlElement* t : page.content->childrenNamed(QStringLiteral("Template"))) {
            // A reference to an unknown template is skipped and the page still opens, unlike a
            // template file that is missing from the archive.
            auto it = templates.constFind(t->attr(QStringLiteral("TemplateID")));
            if (it == templates.constEnd())
                continue;
            // A copy, so a ZOrder on this page's reference overrides the template's own without
            // changing it for other pages.
            TemplateUse use = *it;
            if (t->hasAttr(QStringLiteral("ZOrder")))
                use.foreground = t->attr(QStringLiteral("ZOrder")) == QLatin1String("Foreground");
            page.templates.push_back(use);
        }
        for (const XmlElement* res : page.content->childrenNamed(QStringLiteral("PageRes"))) {
            // Page resources are relative to the folder of the page file, not to _docDir, yet they
            // join the one resource table shared by the document.
            const QString resPath = OfdArchive::resolve(OfdArchive::dirOf(path), res->text());
            _resources.add(*load(resPath), resPath);
        }
        _pages.push_back(std::move(page));
    }
    // Annotations are matched against _pages by ID, so this has to follow the page loop.
    readAnnotations(_docDir, *_document);
}

void OfdDocument::readAnnotations(const QString& docDir, const XmlElement& document) {
    const QString list = document.childText(QStringLiteral("Annotations"));
    if (list.isEmpty())
        return;
    const QString listPath = OfdArchive::resolve(docDir, list);
    const XmlElement* annotations = load(listPath);
    for (const XmlElement* p : annotations->childrenNamed(QStringLiteral("Page"))) {
        const QString pageId = p->attr(QStringLiteral("PageID"));
        for (Page& page : _pages) {
            if (page.id != pageId)
                continue;
            // FileLoc is relative to the folder of the annotation list. The file is loaded only
            // once a page with the wanted ID is found, so an entry for an unknown page costs
            // nothing.
            const QString file =
                OfdArchive::resolve(OfdArchive::dirOf(listPath), p->childText(QStringLiteral("FileLoc")));
            for (const XmlElement* annot : load(file)->childrenNamed(QStringLiteral("Annot")))
                page.annotations.push_back(annot);
        }
    }
}

void OfdDocument::readSignatures(const QString& path) {
    const XmlElement* list = load(path);
    for (const XmlElement* s : list->childrenNamed(QStringLiteral("Signature"))) {
        const QString signaturePath =
            OfdArchive::resolve(OfdArchive::dirOf(path), s->attr(QStringLiteral("BaseLoc")));
        const XmlElement* signature = load(signaturePath);
        const XmlElement* info = signature->child(QStringLiteral("SignedInfo"));
        const std::vector<const XmlElement*> stamps =
            info ? info->childrenNamed(QStringLiteral("StampAnnot")) : std::vector<const XmlElement*>();
        // A signature without stamps draws nothing, so its signed value is not even read.
        if (stamps.empty())
            continue;
        const QString valuePath = OfdArchive::resolve(OfdArchive::dirOf(signaturePath),
                                                      signature->childText(QStringLiteral("SignedValue")));
        const SesSignature::Picture picture = SesSignature::picture(_archive->read(valuePath), valuePath);
        QImage image;
        if (picture.type == QLatin1String("OFD")) {
            // Each level of nesting opens with one less, which ends the recursion: with a limit of
            // 1 a seal may be an OFD, but an OFD seal inside that one is refused.
            if (_limits.maxNestedDocuments <= 0)
                throw OfdError(OfdErrorCause::BadImage, QStringLiteral("a seal nested too deep"), valuePath);
            OfdLimits inner = _limits;
            inner.maxNestedDocuments -= 1;
            auto nested = OfdDocument::open(picture.data, inner);
            // 8 / (72 / 25.4) is about 2.82; multiplied by a size in points it gives 8 for each
            // millimetre. The rendered image outlives the nested document, which is destroyed at
            // the end of this block.
            image = OfdRenderer::renderImage(*nested, 0, 8.0 / pointsPerMm, Qt::transparent);
        } else {
            image = decodePicture(picture.data, _limits.maxImagePixels, valuePath);
        }
        // The picture is decoded once per signature and shared by its stamps. A stamp whose
        // PageRef matches no page is dropped.
        for (const XmlElement* stamp : stamps) {
            for (Page& page : _pages)
                if (page.id == stamp->attr(QStringLiteral("PageRef")))
                    page.seals.push_back({parseBox(stamp->attr(QStringLiteral("Boundary"))), image});
        }
    }
}

QRectF OfdDocument::pageBox(int index) const {
    const Page& p = page(index);
    return p.cropBox.isEmpty() ? p.physicalBox : p.cropBox;
}

// A page 210 mm wide gives 210 * 72 / 25.4, about 595.3 points. An index out of range throws
// std::out_of_range from page().
QSizeF OfdDocument::pageSizePoints(int index) const {
    return pageBox(index).size() * pointsPerMm;
}

// The first tag file that yields at least one field wins and later ones are not loaded. The result
// is not cached: each call loads the tag files again and counts them against the limits. Only
// OfdError is swallowed; other exceptions reach the caller.
OfdInvoiceFields OfdDocument::invoiceFields() {
    const QString tags = _document->childText(QStringLiteral("CustomTags"));
    if (tags.isEmpty())
        return {};
    try {
        const QString tagsPath = OfdArchive::resolve(_docDir, tags);
        const XmlElement* list = load(tagsPath);
        for (const XmlElement* tag : list->childrenNamed(QStringLiteral("CustomTag"))) {
            const QString file = tag->childText(QStringLiteral("FileLoc"));
            if (file.isEmpty())
                continue;
            // FileLoc is relative to the tag list's folder, while the list itself was relative to
            // _docDir.
            const XmlElement* invoice = load(OfdArchive::resolve(OfdArchive::dirOf(tagsPath), file));
            OfdInvoiceFields fields =
                OfdInvoiceFields::fromTags(*invoice, [this](const QString& pageId, const QString& objectId) {
                    return objectText(pageId, objectId);
                });
            if (!fields.isEmpty())
                return fields;
        }
    } catch (const OfdError&) {
        // Tags only add fields; a page that draws is worth more than a tag file that does not read.
    }
    return {};
}

namespace {

// Depth-first search that returns the first match in document order. Its recursion is bounded by
// the depth limit that load passes to the parser.
const XmlElement* findById(const XmlElement& e, const QString& id) {
    if (e.name() == QLatin1String("TextObject") && e.attr(QStringLiteral("ID")) == id)
        return &e;
    for (const auto& c : e.children())
        if (const XmlElement* found = findById(*c, id))
            return found;
    return nullptr;
}

} // namespace

// An empty pageId searches the pages in order. On each page its own content comes first, then its
// templates; the first object found ends the search even when its text is empty.
QString OfdDocument::objectText(const QString& pageId, const QString& objectId) const {
    for (const Page& p : _pages) {
        if (!pageId.isEmpty() && p.id != pageId)
            continue;
        const XmlElement* object = findById(*p.content, objectId);
        for (const TemplateUse& t : p.templates)
            if (!object)
                object = findById(*t.content, objectId);
        if (!object)
            continue;
        QString text;
        for (const XmlElement* code : object->childrenNamed(QStringLiteral("TextCode")))
            text += code->text();
        return text;
    }
    return {};
}

QImage OfdDocument::decodePicture(const QByteArray& bytes, qint64 maxPixels, const QString& entry) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is in megabytes, at 4 bytes a pixel: 50,000,000 pixels give 200,000,000 >> 20 =
    // 190, plus 1 = 191. The added 1 matters for small limits, since Qt takes 0 as no limit at
    // all. The setting is static in Qt, so it holds for the whole process.
    reader.setAllocationLimit(int(std::min<qint64>(maxPixels * 4 >> 20, 1024)) + 1);
    // The size comes from the picture's header, which lets an oversized one be refused before
    // decoding. A format that cannot tell its size passes this test and is held only by the
    // allocation limit.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        throw OfdError(OfdErrorCause::BadImage,
                       QStringLiteral("a picture of %1 x %2 pixels").arg(size.width()).arg(size.height()),
                       entry);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw OfdError(OfdErrorCause::BadImage,
                       QStringLiteral("cannot decode a picture: %1").arg(reader.errorString()), entry);
    return image;
}

QImage OfdDocument::image(const QString& resourceId) {
    // Caching does more than save decoding: another read of the same entry would count again
    // towards the archive's total. Failures are not cached.
    if (auto it = _images.constFind(resourceId); it != _images.constEnd())
        return *it;
    const QString file = _resources.mediaFile(resourceId);
    if (file.isEmpty())
        throw OfdError(OfdErrorCause::MissingEntry, QStringLiteral("an image resource that does not exist"),
                       resourceId);
    QImage decoded = decodePicture(_archive->read(file), _limits.maxImagePixels, file);
    _images.insert(resourceId, decoded);
    return decoded;
}

QRawFont OfdDocument::embeddedFont(const QString& resourceId, double pixelSize, bool forPdf) {
    const OfdResources::Font* font = _resources.font(resourceId);
    if (!font || font->file.isEmpty())
        return {};
    auto it = _fontData.find(resourceId);
    // A font file missing from the archive is stored as empty bytes, so it is looked up once and
    // then gives an invalid font. A file that is present but damaged throws from read.
    if (it == _fontData.end())
        it = _fontData.insert(resourceId,
                              _archive->contains(font->file) ? _archive->read(font->file) : QByteArray());
    if (it->isEmpty())
        return {};
    QRawFont fromData(*it, pixelSize);
    if (!forPdf || !fromData.isValid())
        return fromData;
    // Registration is tried once per resource. A failed try is stored as an invalid font, so later
    // calls go straight back to fromData.
    auto registered = _registeredFonts.find(resourceId);
    if (registered == _registeredFonts.end()) {
        QRawFont found;
        const int id = QFontDatabase::addApplicationFontFromData(*it);
        if (id >= 0) {
            _applicationFonts.push_back(id);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                QFont registeredFont(families.first());
                // A family can hold several styles; the style name of the embedded data narrows
                // the choice to the matching one.
                registeredFont.setStyleName(fromData.styleName());
                found = QRawFont::fromFont(registeredFont);
                // An installed font of the same family may have been chosen instead: only the same outlines
                // do.
                for (const char* table : {"glyf", "CFF ", "cmap"})
                    if (found.fontTable(table) != fromData.fontTable(table))
                        found = QRawFont();
            }
        }
        registered = _registeredFonts.insert(resourceId, found);
    }
    if (!registered->isValid())
        return fromData;
    // The size is set on a copy, so the cached font can serve requests for other sizes.
    QRawFont sized = *registered;
    sized.setPixelSize(pixelSize);
    return sized;
}

} // namespace tessavo::ofd
