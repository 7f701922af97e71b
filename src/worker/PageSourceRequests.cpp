/*
 * Answers the worker's requests for OFD files and pictures through a PageSource. handle() makes
 * the source for one request and turns what it throws into failure replies; answer() serves Read
 * and PageSizes first, then checks the page's range and serves the kinds that concern one page. A
 * page's measured size travels to render() as the first entry of the reply's pageSizes. For a
 * Read, a raster placement's image is passed on to pageFields(), so that the page is not drawn
 * twice.
 */
#include "PageSourceRequests.h"

#include "ImagePageSource.h"
#include "InvoicePageFields.h"
#include "OfdPageSource.h"
#include "OfdTaggedFields.h"
#include "VectorPageReader.h"
#include "invoices/InvoiceQr.h"
#include "invoices/InvoiceText.h"
#include "protocol/PageImage.h"
#include "protocol/PdfError.h"
#include "protocol/RenderSize.h"
#include "protocol/VectorPage.h"

#include <QBuffer>
#include <QPdfDocument>

#include <algorithm>
#include <memory>
#include <new>

namespace tessavo {

namespace {

// A requested width wins over the scale and keeps the page's proportions: 300 pixels for a page of
// 600 x 400 points asks for 300 x 200. A width of zero or less means that the scale counts.
QSize pixelsFor(const PdfWorkerRequest& request, QSizeF points) {
    if (request.pixelWidth > 0)
        return RenderSize::of(
            QSizeF(request.pixelWidth, request.pixelWidth * points.height() / points.width()), 1);
    return RenderSize::of(points, request.scale);
}

// `reply` comes in partly filled, and its first page size must be that of request.page. A failure
// returns a fresh reply, without what was filled in; a PdfError from the source goes on to the
// caller.
PdfWorkerReply render(PageSource& source, const PdfWorkerRequest& request, PdfWorkerReply reply) {
    const QSize pixels = pixelsFor(request, reply.pageSizes.constFirst());
    // Checked before the source draws, so that a refused size never costs an image.
    if (!RenderSize::accepted(pixels))
        return PdfWorkerReply::pdfFailure(PdfCause::PageTooLarge, RenderSize::refusal(request.page, pixels));
    if (pixels.width() < 1 || pixels.height() < 1)
        return PdfWorkerReply::pdfFailure(PdfCause::PageEmpty,
                                          QStringLiteral("the page has no visible area"));
    QImage image = source.render(request.page, pixels);
    if (request.encoding == PdfWorkerRequest::Encoding::Planes)
        reply.planes = PageImage::encode(image);
    else
        reply.pixels = std::move(image);
    return reply;
}

// The source's page as a PDF, made a VectorPage by qpdf, then drawn small by PDFium under this worker's
// limits: a photo's JPEG goes into the batch as its own bytes, and whatever draws the sheet meets them.
PdfWorkerReply vector(PageSource& source, int page, const QString& path) {
    PdfWorkerReply reply;
    // Outside the try below: a PdfError from the source itself is left to the caller, which makes
    // a failure reply of it too.
    const QByteArray made = source.pdf(page);
    try {
        // The PDF just made has one page, so the index is 0 whatever `page` was.
        reply.vectorPage = VectorPageReader::extract(made, path, 0);
    } catch (const PdfError& e) {
        return PdfWorkerReply::pdfFailure(e.cause(), e.detail());
    }
    // The document reads from the buffer and the buffer from `pdf`, so both must outlive the
    // document's use of them.
    QByteArray pdf = reply.vectorPage.pdf();
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const QSizeF points = reply.vectorPage.size();
    // Half a pixel per point, and no side over about 1000 pixels: a page of 595 x 842 points is
    // drawn at 0.5, one 4000 points long at 0.25. The expansion below keeps a very narrow page
    // from rounding to nothing.
    const double scale = std::min(0.5, 1000 / std::max(points.width(), points.height()));
    const QSize pixels = RenderSize::of(points, scale).expandedTo(QSize(1, 1));
    // The order counts: the page is drawn only once the document has loaded with exactly one page.
    // The image is thrown away; only whether there is one matters.
    const bool drawn = document.error() == QPdfDocument::Error::None && document.pageCount() == 1 &&
                       !document.render(0, pixels).isNull();
    document.close();
    if (!drawn)
        return PdfWorkerReply::pdfFailure(
            PdfCause::VectorUndrawable,
            QStringLiteral("the PDF engine cannot draw the page made of the file"));
    return reply;
}

// The fields of `page`, as for a PDF: its text and the QR code off the placement's render when there is
// one, else off a render of the page made for it. The file's own tags take the text's place on page 1
// only: they tag the file's first invoice. A page that cannot be drawn for its QR still gives what its
// text or tags hold.
InvoiceFields pageFields(PageSource& source, int page, const QString& text, const QImage& rendered) {
    const InvoiceFields fromText = page == 0
                                       ? OfdTaggedFields::over(InvoiceText::read(text), source.taggedFields())
                                       : InvoiceText::read(text);
    // Asked of the merged fields, so on page 1 the tags, too, have a say in whether the search
    // goes beyond the corner.
    const bool beyondCorner = InvoicePageFields::searchBeyondCorner(fromText);
    QString payload;
    if (!rendered.isNull()) {
        payload = InvoicePageFields::invoicePayload(rendered, InvoicePageFields::Search::Thorough, beyondCorner);
    } else {
        const QSize pixels = RenderSize::of(source.pageSize(page), InvoicePageFields::qrScale);
        // A size that is empty or refused skips the search and leaves the payload empty, without
        // failing the request.
        if (!pixels.isEmpty() && RenderSize::accepted(pixels)) {
            try {
                payload = InvoicePageFields::invoicePayload(source.render(page, pixels),
                                                            InvoicePageFields::Search::Thorough, beyondCorner);
            } catch (const PdfError&) {
                // The placement, or the next request, tells why the page does not draw.
            }
        }
    }
    // Reached with an empty payload too, when no code was found or the page was not drawn.
    return InvoiceFields::reconcile(fromText, InvoiceQr::read(payload));
}

// Pages count from 0 in requests and from 1 in the message: index 3 of a three-page file is
// reported as page 4.
PdfWorkerReply outOfRange(int page, int pageCount) {
    return PdfWorkerReply::pdfFailure(
        PdfCause::NoSuchPage,
        QStringLiteral("page %1 is out of range: the document has %2 pages").arg(page + 1).arg(pageCount));
}

} // namespace

// Every format but Ofd is read as a picture, so a PDF must have been sorted out before this call,
// as RequestHandler does.
PdfWorkerReply PageSourceRequests::handle(FileFormat format, const QByteArray& bytes,
                                          const PdfWorkerRequest& request, const QString& path,
                                          const QString& sha256, bool identify, bool readFields) {
    try {
        // Made inside the try, since reading the file in the constructor may already throw.
        std::unique_ptr<PageSource> source;
        if (format == FileFormat::Ofd)
            source = std::make_unique<OfdPageSource>(bytes);
        else
            source = std::make_unique<ImagePageSource>(bytes);
        return answer(*source, request, path, sha256, identify, readFields);
    } catch (const PdfError& e) {
        return PdfWorkerReply::pdfFailure(e.cause(), e.detail());
    } catch (const std::bad_alloc&) {
        // The source is local to the try block, so its memory has been released by the time this
        // reply is built.
        return PdfWorkerReply::pdfFailure(
            PdfCause::MemoryLimit, QStringLiteral("the file needs more memory than the worker may use"));
    }
}

PdfWorkerReply PageSourceRequests::answer(PageSource& source, const PdfWorkerRequest& request,
                                          const QString& path, const QString& sha256, bool identify,
                                          bool readFields) {
    PdfWorkerReply reply;
    const int pageCount = source.pageCount();
    // These two kinds do not use request.page, so they are answered before its range is checked.
    if (request.kind == PdfWorkerRequest::Kind::Read || request.kind == PdfWorkerRequest::Kind::PageSizes) {
        reply.pageCount = pageCount;
        for (int page = 0; page < pageCount; ++page)
            reply.pageSizes.append(source.pageSize(page));
        if (request.kind == PdfWorkerRequest::Kind::PageSizes)
            return reply;
        reply.sha256 = sha256;
        reply.text = source.text(0);
        QImage rendered;
        // Nothing is to be placed, or the file has several pages and the request does not place
        // such files. `rendered` is still null here, so pageFields() makes its own render for the
        // QR code.
        if (request.place == PdfWorkerRequest::Placement::None ||
            (pageCount > 1 && !request.placeMultiPage)) {
            if (readFields)
                reply.fields = pageFields(source, 0, reply.text, rendered);
            return reply;
        }
        // Set before the attempt, so that a failed placement still says which kind was tried.
        reply.placed = request.place;
        // A page that cannot be placed leaves the rest of the reading standing, as for a PDF.
        PdfWorkerReply placed;
        // Only a PdfError is confined to the placement; running out of memory leaves answer() and
        // fails the whole request in handle().
        try {
            if (request.place == PdfWorkerRequest::Placement::Vector) {
                placed = vector(source, 0, path);
            } else {
                // Asks for Pixels whatever encoding the request names, because the QR search needs
                // the image and the reply needs the planes.
                const PdfWorkerRequest asked = PdfWorkerRequest::renderAtScale(
                    request.path, 0, request.scale, PdfWorkerRequest::Encoding::Pixels);
                PdfWorkerReply measured;
                measured.pageSizes = {reply.pageSizes.constFirst()};
                placed = render(source, asked, std::move(measured));
                if (!placed.pixels.isNull()) {
                    // Encoded before the image is moved away on the next step, which leaves
                    // placed.pixels with nothing to encode.
                    placed.planes = PageImage::encode(placed.pixels);
                    rendered = std::move(placed.pixels);
                }
            }
        } catch (const PdfError& e) {
            placed = PdfWorkerReply::pdfFailure(e.cause(), e.detail());
        }
        // The placement's outcome goes into fields of its own, and reply.status is not touched:
        // the sizes, text and hash stay valid beside a failed placement.
        reply.placeStatus = placed.status;
        reply.placeCause = placed.cause;
        reply.placeMessage = placed.message;
        reply.planes = std::move(placed.planes);
        reply.vectorPage = std::move(placed.vectorPage);
        // Comes after the placement to make use of its render. After a vector or failed placement
        // `rendered` is null, and the page is drawn for the code.
        if (readFields)
            reply.fields = pageFields(source, 0, reply.text, rendered);
        return reply;
    }
    if (request.page < 0 || request.page >= pageCount)
        return outOfRange(request.page, pageCount);
    if (request.kind == PdfWorkerRequest::Kind::Vector) {
        // Replaces the whole reply, so the hash is added afterwards, to a failure as well. Page
        // count and page sizes are not filled in for this kind.
        reply = vector(source, request.page, path);
        reply.sha256 = sha256;
        if (identify && reply.status == PdfWorkerReply::Status::Ok)
            reply.text = source.text(0);
        return reply;
    }
    reply.pageCount = pageCount;
    // Holds the asked page's size alone, not one entry per page as for Read; render() relies on
    // finding it first.
    reply.pageSizes = {source.pageSize(request.page)};
    reply.sha256 = sha256;
    if (identify)
        reply.text = source.text(0);
    switch (request.kind) {
    case PdfWorkerRequest::Kind::Render:
        return render(source, request, std::move(reply));
    case PdfWorkerRequest::Kind::Text:
        // Takes the place of page 1's text, if `identify` put it there.
        reply.text = source.text(request.page);
        return reply;
    case PdfWorkerRequest::Kind::Fields:
        reply.text = source.text(request.page);
        // The null image makes pageFields() draw the page itself.
        if (readFields)
            reply.fields = pageFields(source, request.page, reply.text, QImage());
        return reply;
    // For the kinds left, such as Measure, the size, count and hash gathered above are the whole
    // answer.
    default:
        return reply;
    }
}

} // namespace tessavo
