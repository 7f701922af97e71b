#include "RequestHandler.h"

#include "engine/RenderSize.h"
#include "engine/VectorPage.h"
#include "errors/PdfError.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>

namespace tessavo {

namespace {

QString loadErrorCause(QPdfDocument::Error error) {
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("cannot open the file (missing or not readable)");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("not a PDF file, or the file is damaged");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("the file is password-protected");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("the file is encrypted with an unsupported security scheme");
    case QPdfDocument::Error::DataNotYetAvailable:
        return QStringLiteral("the file could not be read completely");
    case QPdfDocument::Error::None:
    case QPdfDocument::Error::Unknown:
        break;
    }
    return QStringLiteral("the PDF cannot be opened (unknown error)");
}

// The document of one request, closed when the request is answered. QPdfDocument loads its pages
// lazily and renders a page by loading and closing it inside render(), so the only handle to close is
// the document itself.
class OpenDocument {
public:
    explicit OpenDocument(const QString& path)
        : _path(path) {}
    ~OpenDocument() { _document.close(); }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    // The file's size in bytes; -1 when it is not a file that can be read (loading then says why).
    qint64 size() {
        if (byName()) {
            const QFileInfo info(_path);
            return info.isFile() ? info.size() : -1;
        }
        return openFile() ? _file.size() : -1;
    }

    QPdfDocument::Error load() {
        if (byName())
            return _document.load(_path);
        if (!openFile())
            return QPdfDocument::Error::FileNotFound;
        _document.load(&_file);
        return _document.error();
    }

    QPdfDocument& document() { return _document; }

private:
    // A name whose bytes are not UTF-8 only reaches the file through its bytes (NativePath).
    bool byName() const { return !NativePath::hasEscapedBytes(_path); }
    bool openFile() { return _file.isOpen() || FileSystem::openForReading(_file, _path); }

    QString _path;
    QFile _file; // the document reads from it when the path cannot be given by name
    QPdfDocument _document;
};

QString outOfRange(int page, int pageCount) {
    if (pageCount < 1)
        return QStringLiteral("page %1 is out of range: the document has no pages").arg(page + 1);
    return QStringLiteral("page %1 is out of range: the document has %2 pages").arg(page + 1).arg(pageCount);
}

PdfWorkerReply render(QPdfDocument& document, const PdfWorkerRequest& request, PdfWorkerReply reply) {
    const QSizeF points = reply.pageSizes.constFirst();
    const QSize pixels =
        request.pixelWidth > 0
            ? RenderSize::of(
                  QSizeF(request.pixelWidth, request.pixelWidth * points.height() / points.width()), 1)
            : RenderSize::of(points, request.scale);
    if (!RenderSize::accepted(pixels)) {
        return PdfWorkerReply::pdfFailure(RenderSize::refusal(request.page, pixels));
    }
    QImage image;
    if (pixels.width() > 0 && pixels.height() > 0) {
        QPdfDocumentRenderOptions options;
        // Seals and stamps of e-invoices are often annotations; they are part of the page.
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        image = document.render(request.page, pixels, options);
    }
    if (image.isNull() || image.size() != pixels)
        return PdfWorkerReply::messageFailure(QStringLiteral("Failed to render PDF page: ") + request.path);
    if (request.encoding == PdfWorkerRequest::Encoding::Planes)
        reply.planes = PageImage::encode(image);
    else
        reply.pixels = std::move(image);
    return reply;
}

PdfWorkerReply vector(const QString& path, const PdfWorkerRequest& request) {
    PdfWorkerReply reply;
    try {
        reply.vectorPage = VectorPage::extract(NativePath::fromQString(path), request.page);
    } catch (const PdfError& e) {
        return PdfWorkerReply::pdfFailure(e.cause());
    }
    return reply;
}

} // namespace

PdfWorkerReply RequestHandler::handle(const PdfWorkerRequest& request) const {
    const QString path = QDir(request.directory).filePath(request.path);
    OpenDocument open(path);
    // A file far larger than any invoice is refused before PDFium or qpdf reads any of it.
    if (open.size() > _limits.maxFileBytes)
        return PdfWorkerReply::pdfFailure(QStringLiteral("the file is larger than ") +
                                          _limits.maxFileSizeText());
    if (request.kind == PdfWorkerRequest::Kind::Vector)
        return vector(path, request);
    const QPdfDocument::Error error = open.load();
    if (error != QPdfDocument::Error::None)
        return PdfWorkerReply::pdfFailure(loadErrorCause(error));
    QPdfDocument& document = open.document();

    PdfWorkerReply reply;
    reply.pageCount = document.pageCount();
    if (request.kind == PdfWorkerRequest::Kind::PageSizes) {
        for (int page = 0; page < document.pageCount(); ++page)
            reply.pageSizes.append(document.pagePointSize(page));
        return reply;
    }
    if (request.page < 0 || request.page >= document.pageCount())
        return PdfWorkerReply::pdfFailure(outOfRange(request.page, document.pageCount()));
    reply.pageSizes = {document.pagePointSize(request.page)};

    switch (request.kind) {
    case PdfWorkerRequest::Kind::Measure:
    case PdfWorkerRequest::Kind::PageSizes:
        return reply;
    case PdfWorkerRequest::Kind::Render:
        return render(document, request, std::move(reply));
    case PdfWorkerRequest::Kind::Text:
        reply.text = document.getAllText(request.page).text();
        return reply;
    case PdfWorkerRequest::Kind::Vector:
        break;
    }
    return PdfWorkerReply::messageFailure(QStringLiteral("Unknown PDF worker request"));
}

} // namespace tessavo
