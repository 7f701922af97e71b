#include "engine/PdfRasterizer.h"

#include "errors/MessageError.h"
#include "errors/PdfError.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

#include <QFile>

#include <QPdfDocument>
#include <QtConcurrent>

#include <cmath>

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

// A document open for the length of one call. QPdfDocument loads its pages lazily and renders a page
// by loading and closing it inside render(), so the only handle to close is the document itself.
class OpenDocument {
public:
    OpenDocument(const QString& path)
        : _path(path) {
        const QPdfDocument::Error error = load();
        if (error != QPdfDocument::Error::None) {
            _document.close();
            throw PdfError(loadErrorCause(error), path);
        }
    }
    ~OpenDocument() { _document.close(); }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    int pageCount() const { return _document.pageCount(); }

    QSizeF firstPageSize() const {
        if (_document.pageCount() < 1)
            throw PdfError(QStringLiteral("page 1 is out of range: the document has no pages"), _path);
        return _document.pagePointSize(0);
    }

    QImage renderFirstPage() {
        const QSize pixels = PdfRasterizer::pixelSizeFor(firstPageSize());
        if (qint64(pixels.width()) > PdfRasterizer::maxSide ||
            qint64(pixels.height()) > PdfRasterizer::maxSide ||
            qint64(pixels.width()) * pixels.height() > PdfRasterizer::maxPixels) {
            throw PdfError(QStringLiteral("page 1 is too large to render: %1 x %2 pixels at 2x, more than %3 "
                                          "million pixels")
                               .arg(pixels.width())
                               .arg(pixels.height())
                               .arg(PdfRasterizer::maxPixels / 1'000'000),
                           _path);
        }
        QImage image;
        if (pixels.width() > 0 && pixels.height() > 0) {
            QPdfDocumentRenderOptions options;
            // Seals and stamps of e-invoices are often annotations; they are part of the page.
            options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
            image = _document.render(0, pixels, options);
        }
        if (image.isNull() || image.size() != pixels)
            throw MessageError(QStringLiteral("Failed to render PDF page: ") + _path);
        return image;
    }

private:
    QPdfDocument::Error load() {
        // A name whose bytes are not UTF-8 only reaches the file through its bytes (NativePath).
        if (!NativePath::hasEscapedBytes(_path))
            return _document.load(_path);
        if (!FileSystem::openForReading(_file, _path))
            return QPdfDocument::Error::FileNotFound;
        _document.load(&_file);
        return _document.error();
    }

    QString _path;
    QFile _file; // the document reads from it when the path could not be given by name
    QPdfDocument _document;
};

} // namespace

QSize PdfRasterizer::pixelSizeFor(QSizeF points) {
    const double width = points.width() * 2;
    const double height = points.height() * 2;
    // Clamp before converting: a double beyond int's range does not convert.
    if (!std::isfinite(width) || !std::isfinite(height))
        return {};
    const auto truncate = [](double v) { return int(std::trunc(std::clamp(v, -1.0, double(maxSide + 1)))); };
    return QSize(truncate(width), truncate(height));
}

QFuture<PdfPageSizeInfo> PdfRasterizer::measureFirstPage(const QString& path) {
    return QtConcurrent::run([path] {
        OpenDocument document(path);
        const int pageCount = document.pageCount();
        const QSizeF size = document.firstPageSize();
        return PdfPageSizeInfo(size.width(), size.height(), pageCount);
    });
}

QFuture<QImage> PdfRasterizer::renderFirstPage(const QString& path) {
    return QtConcurrent::run([path] {
        OpenDocument document(path);
        return document.renderFirstPage();
    });
}

} // namespace tessavo
