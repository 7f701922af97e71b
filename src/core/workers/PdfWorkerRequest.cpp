/*
 * Builds the requests for a PDF worker, one factory per job, and names a job in words. Each
 * factory sets the kind and just the fields it is given, so the rest keep the defaults of a fresh
 * request.
 */
#include "workers/PdfWorkerRequest.h"

namespace tessavo {

PdfWorkerRequest PdfWorkerRequest::measure(const QString& path, int page) {
    PdfWorkerRequest request;
    request.kind = Kind::Measure;
    request.path = path;
    request.page = page;
    return request;
}

PdfWorkerRequest PdfWorkerRequest::pageSizes(const QString& path) {
    PdfWorkerRequest request;
    request.kind = Kind::PageSizes;
    request.path = path;
    return request;
}

PdfWorkerRequest PdfWorkerRequest::renderAtScale(const QString& path, int page, double scale,
                                                 Encoding encoding) {
    PdfWorkerRequest request;
    request.kind = Kind::Render;
    request.path = path;
    request.page = page;
    request.scale = scale;
    request.encoding = encoding;
    return request;
}

// Shares the kind Render with renderAtScale() but sets pixelWidth and leaves scale at its default,
// so those two fields tell the requests apart. The encoding is fixed to Pixels.
PdfWorkerRequest PdfWorkerRequest::renderToWidth(const QString& path, int page, int pixelWidth) {
    PdfWorkerRequest request;
    request.kind = Kind::Render;
    request.path = path;
    request.page = page;
    request.pixelWidth = pixelWidth;
    request.encoding = Encoding::Pixels;
    return request;
}

PdfWorkerRequest PdfWorkerRequest::text(const QString& path, int page) {
    PdfWorkerRequest request;
    request.kind = Kind::Text;
    request.path = path;
    request.page = page;
    return request;
}

PdfWorkerRequest PdfWorkerRequest::vector(const QString& path, int page) {
    PdfWorkerRequest request;
    request.kind = Kind::Vector;
    request.path = path;
    request.page = page;
    return request;
}

// PdfWorkerProcess puts this at the head of its time-limit message, so each phrase must work as a
// subject: "rendering took longer than ...".
QString PdfWorkerRequest::activity() const {
    switch (kind) {
    case Kind::Measure:
    case Kind::PageSizes:
        return QStringLiteral("measuring");
    case Kind::Render:
        return QStringLiteral("rendering");
    case Kind::Text:
        return QStringLiteral("reading the text");
    case Kind::Vector:
        return QStringLiteral("reading the page as vectors");
    }
    // Reached only by a kind outside the cases above. With no default label, compilers can warn
    // when a new kind is not handled.
    return QStringLiteral("reading the PDF");
}

} // namespace tessavo
