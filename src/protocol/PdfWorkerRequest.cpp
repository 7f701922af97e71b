/*
 * Builds the requests a PDF worker answers and words what the worker is doing for the time-limit
 * error. The factories all start from forPage, which sets kind, path and page and leaves the rest
 * at the header's defaults; those that need more set it on the copy they return. None of them sets
 * directory, identify or knownSha256, so whoever wants these fills them in on the finished
 * request.
 */
#include "protocol/PdfWorkerRequest.h"

namespace tessavo {

namespace {

PdfWorkerRequest forPage(PdfWorkerRequest::Kind kind, const QString& path, int page) {
    PdfWorkerRequest request;
    request.kind = kind;
    request.path = path;
    request.page = page;
    return request;
}

} // namespace

PdfWorkerRequest PdfWorkerRequest::measure(const QString& path, int page) {
    return forPage(Kind::Measure, path, page);
}

PdfWorkerRequest PdfWorkerRequest::pageSizes(const QString& path) {
    // The page is only a filler here: the answer covers every page.
    return forPage(Kind::PageSizes, path, 0);
}

PdfWorkerRequest PdfWorkerRequest::renderAtScale(const QString& path, int page, double scale,
                                                 Encoding encoding) {
    PdfWorkerRequest request = forPage(Kind::Render, path, page);
    request.scale = scale;
    request.encoding = encoding;
    return request;
}

PdfWorkerRequest PdfWorkerRequest::renderToWidth(const QString& path, int page, int pixelWidth) {
    PdfWorkerRequest request = forPage(Kind::Render, path, page);
    // A width above 0 takes precedence over scale, which stays at its default of 2; a width of 0
    // would leave that scale in force.
    request.pixelWidth = pixelWidth;
    request.encoding = Encoding::Pixels;
    return request;
}

PdfWorkerRequest PdfWorkerRequest::text(const QString& path, int page) {
    return forPage(Kind::Text, path, page);
}

PdfWorkerRequest PdfWorkerRequest::fields(const QString& path, int page) {
    return forPage(Kind::Fields, path, page);
}

PdfWorkerRequest PdfWorkerRequest::vector(const QString& path, int page) {
    return forPage(Kind::Vector, path, page);
}

PdfWorkerRequest PdfWorkerRequest::read(const QString& path, Placement place, bool placeMultiPage) {
    // Page 0 is page 1 of the file, the one a Read places.
    PdfWorkerRequest request = forPage(Kind::Read, path, 0);
    request.place = place;
    request.placeMultiPage = placeMultiPage;
    return request;
}

QString PdfWorkerRequest::activity() const {
    switch (kind) {
    case Kind::Measure:
    case Kind::PageSizes:
    case Kind::Read: // what a user would call it: the file is measured
        return QStringLiteral("measuring");
    case Kind::Render:
        return QStringLiteral("rendering");
    case Kind::Text:
        return QStringLiteral("reading the text");
    case Kind::Fields:
        return QStringLiteral("reading the invoice fields");
    case Kind::Vector:
        return QStringLiteral("reading the page as vectors");
    }
    // Reached only when kind holds a number outside the enum. The switch has no default, so a
    // compiler can warn when a new kind is not handled.
    return QStringLiteral("reading the PDF");
}

} // namespace tessavo
