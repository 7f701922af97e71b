#include "OfdPageSource.h"

#include "OfdTaggedFields.h"
#include "ofd/AbbreviatedPath.h"
#include "ofd/OfdDocument.h"
#include "ofd/OfdError.h"
#include "ofd/OfdRenderer.h"
#include "ofd/XmlElement.h"
#include "protocol/PdfError.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace tessavo {

namespace {

PdfCause causeOf(ofd::OfdErrorCause cause) {
    switch (cause) {
    case ofd::OfdErrorCause::TooManyEntries:
    case ofd::OfdErrorCause::UnsafeEntryName:
        return PdfCause::ArchiveUnsafe;
    case ofd::OfdErrorCause::TooLarge:
        return PdfCause::ArchiveInflates;
    case ofd::OfdErrorCause::NoDocument:
    case ofd::OfdErrorCause::NotAContainer:
    case ofd::OfdErrorCause::MissingEntry:
    case ofd::OfdErrorCause::BadXml:
    case ofd::OfdErrorCause::BadSignature:
    case ofd::OfdErrorCause::BadImage:
        break;
    }
    return PdfCause::OfdDamaged;
}

template <typename F>
auto translated(F&& work) {
    try {
        return work();
    } catch (const ofd::OfdError& e) {
        const QString detail = e.entry().isEmpty() || e.detail().contains(e.entry())
                                   ? e.detail()
                                   : QStringLiteral("%1 (%2)").arg(e.detail(), e.entry());
        throw PdfError(causeOf(e.cause()), QStringLiteral("OFD: ") + detail, QString());
    }
}

struct PlacedText {
    QPointF at; // the text object's boundary's top-left, mm
    QString text;
};

void collectCodes(const ofd::XmlElement& element, QString& out) {
    if (element.name() == QLatin1String("TextCode")) {
        out += element.text();
        return;
    }
    for (const auto& child : element.children())
        collectCodes(*child, out);
}

void collectText(const ofd::XmlElement& element, std::vector<PlacedText>& out) {
    if (element.name() == QLatin1String("TextObject")) {
        PlacedText placed{ofd::parseBox(element.attr(QStringLiteral("Boundary"))).topLeft(), QString()};
        collectCodes(element, placed.text);
        out.push_back(std::move(placed));
        return;
    }
    for (const auto& child : element.children())
        collectText(*child, out);
}

} // namespace

OfdPageSource::OfdPageSource(const QByteArray& bytes)
    : _document(translated([&] { return ofd::OfdDocument::open(bytes); })) {}

OfdPageSource::~OfdPageSource() = default;

int OfdPageSource::pageCount() const {
    return _document->pageCount();
}

QSizeF OfdPageSource::pageSize(int page) {
    return _document->pageSizePoints(page);
}

QImage OfdPageSource::render(int page, QSize pixels) {
    const QSizeF points = pageSize(page);
    QImage image = translated([&] {
        return ofd::OfdRenderer::renderImage(*_document, page, pixels.width() / points.width(),
                                             Qt::transparent);
    });
    // The renderer rounds the page's box up to whole pixels; the request's size was rounded down.
    if (image.size() != pixels)
        image = image.copy(QRect(QPoint(0, 0), pixels));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray OfdPageSource::pdf(int page) {
    return translated([&] { return ofd::OfdRenderer::renderPdf(*_document, page); });
}

QString OfdPageSource::text(int page) {
    // In reading order, top to bottom, then left to right, as a PDF's text comes: an issuer's fixed labels
    // sit in a template and its values on the page, and the text's fields are told by which label stands
    // before a value (the seller's name after "销售方", not after the buyer's).
    std::vector<PlacedText> parts;
    const ofd::OfdDocument::Page& p = _document->page(page);
    for (const ofd::OfdDocument::TemplateUse& use : p.templates) {
        if (use.content)
            collectText(*use.content, parts);
    }
    if (p.content)
        collectText(*p.content, parts);
    std::stable_sort(parts.begin(), parts.end(), [](const PlacedText& a, const PlacedText& b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QStringList lines;
    for (const PlacedText& part : parts)
        lines.append(part.text);
    return lines.join(QLatin1Char('\n'));
}

InvoiceFields OfdPageSource::taggedFields() {
    return OfdTaggedFields::read(_document->invoiceFields());
}

} // namespace tessavo
