#include "RequestHandler.h"

#include "EmbeddedQrReader.h"
#include "FileFormat.h"
#include "InvoicePageFields.h"
#include "PageSourceRequests.h"
#include "QrDecoder.h"
#include "VectorPageReader.h"
#include "invoices/InvoiceQr.h"
#include "invoices/InvoiceText.h"
#include "platform/FileSystem.h"
#include "protocol/PdfError.h"
#include "protocol/RegularFile.h"
#include "protocol/RenderSize.h"
#include "protocol/VectorPage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>

#include <algorithm>
#include <optional>

namespace tessavo {

namespace {

PdfWorkerReply loadFailure(QPdfDocument::Error error, QIODevice* device) {
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return PdfWorkerReply::pdfFailure(PdfCause::Missing,
                                          QStringLiteral("cannot open the file (missing or not readable)"));
    case QPdfDocument::Error::InvalidFileFormat: {
        // PDF readers look for the header in the first kilobyte; without one the file is something else.
        // An empty file is only a damaged one: a download or copy that ended before it began.
        device->seek(0);
        const QByteArray start = device->peek(1024);
        if (!start.isEmpty() && !start.contains("%PDF-"))
            return PdfWorkerReply::pdfFailure(PdfCause::NotPdf, QStringLiteral("not a PDF file"));
        return PdfWorkerReply::pdfFailure(PdfCause::Damaged,
                                          QStringLiteral("not a PDF file, or the file is damaged"));
    }
    case QPdfDocument::Error::IncorrectPassword:
        return PdfWorkerReply::pdfFailure(PdfCause::Password,
                                          QStringLiteral("the file is password-protected"));
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return PdfWorkerReply::pdfFailure(
            PdfCause::Encrypted, QStringLiteral("the file is encrypted with an unsupported security scheme"));
    case QPdfDocument::Error::DataNotYetAvailable:
        return PdfWorkerReply::pdfFailure(PdfCause::Incomplete,
                                          QStringLiteral("the file could not be read completely"));
    case QPdfDocument::Error::None:
    case QPdfDocument::Error::Unknown:
        break;
    }
    return PdfWorkerReply::pdfFailure(PdfCause::Damaged,
                                      QStringLiteral("the PDF cannot be opened (unknown error)"));
}

// The user's file of one request, opened once: a FIFO or device put in its place is refused before
// anything reads from it, and every reading goes through this handle, never the name again.
class UserFile {
public:
    UserFile(const QString& path, const PdfWorkerLimits& limits)
        : _path(path)
        , _limits(limits) {}

    // Empty when the file can be read; else the failure to reply with.
    std::optional<PdfWorkerReply> open() {
        QString reason;
        bool notRegular = false;
        if (!RegularFile::open(_file, _path, &reason, &notRegular)) {
            if (notRegular)
                return PdfWorkerReply::pdfFailure(PdfCause::NotRegularFile, reason);
            return PdfWorkerReply::pdfFailure(
                PdfCause::Missing, QStringLiteral("cannot open the file (missing or not readable)"));
        }
        // A file far larger than any invoice is refused before PDFium or qpdf reads any of it.
        if (_file.size() > _limits.maxFileBytes)
            return tooLarge();
        return std::nullopt;
    }

    // The whole file in memory and its SHA-256: what the run places is what was hashed. Read up to one
    // byte past the cap, so that a file that grew since open() is still refused.
    std::optional<PdfWorkerReply> readAll() {
        // Sized by the file, not the cap: read() would set aside all it is allowed to read.
        _bytes.reserve(qsizetype(std::min(_file.size(), _limits.maxFileBytes) + 1));
        constexpr qint64 blockSize = 1 << 20;
        for (;;) {
            const QByteArray block = _file.read(blockSize);
            if (_file.error() != QFileDevice::NoError)
                return PdfWorkerReply::pdfFailure(PdfCause::ReadFailed,
                                                  QStringLiteral("cannot read the file"));
            if (block.isEmpty())
                break;
            _bytes.append(block);
            if (_bytes.size() > _limits.maxFileBytes)
                return tooLarge();
        }
        _sha256 = QString::fromLatin1(QCryptographicHash::hash(_bytes, QCryptographicHash::Sha256).toHex());
        _buffer.setBuffer(&_bytes);
        _buffer.open(QIODevice::ReadOnly);
        return std::nullopt;
    }

    // What PDFium reads: the bytes in memory once readAll() has run, else the file itself.
    QIODevice* device() { return _buffer.isOpen() ? static_cast<QIODevice*>(&_buffer) : &_file; }
    const QByteArray& bytes() const { return _bytes; }
    const QString& sha256() const { return _sha256; }

private:
    PdfWorkerReply tooLarge() const {
        return PdfWorkerReply::pdfFailure(PdfCause::TooLarge, QStringLiteral("the file is larger than ") +
                                                                  _limits.maxFileSizeText());
    }

    QString _path;
    const PdfWorkerLimits& _limits;
    QFile _file;
    QByteArray _bytes;
    QString _sha256;
    QBuffer _buffer;
};

// A document loaded from a device, closed when the request is answered. QPdfDocument loads its pages
// lazily and renders a page by loading and closing it inside render(), so the only handle to close is
// the document itself. Declared after the device it reads, so that it is closed first.
class OpenDocument {
public:
    OpenDocument() = default;
    ~OpenDocument() { _document.close(); }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    QPdfDocument::Error load(QIODevice* device) {
        _document.load(device);
        return _document.error();
    }
    QPdfDocument& document() { return _document; }

private:
    QPdfDocument _document;
};

QImage renderPage(QPdfDocument& document, int page, QSize pixels) {
    QPdfDocumentRenderOptions options;
    // Seals and stamps of e-invoices are often annotations; they are part of the page.
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    return document.render(page, pixels, options);
}

// The render that checks a vector page: an eighth of a pixel per point, and no side over 250 pixels.
// Drawing walks every path, glyph and image of the page whatever the scale; the pixels only add cost
// (about a third of the check's time at half a pixel per point, on the benchmarks' invoices).
constexpr double checkScale = 0.125;
constexpr double checkSide = 250;

PdfWorkerReply outOfRange(int page, int pageCount) {
    if (pageCount < 1)
        return PdfWorkerReply::pdfFailure(
            PdfCause::NoPages,
            QStringLiteral("page %1 is out of range: the document has no pages").arg(page + 1));
    return PdfWorkerReply::pdfFailure(
        PdfCause::NoSuchPage,
        QStringLiteral("page %1 is out of range: the document has %2 pages").arg(page + 1).arg(pageCount));
}

PdfWorkerReply render(QPdfDocument& document, const PdfWorkerRequest& request, PdfWorkerReply reply) {
    const QSizeF points = reply.pageSizes.constFirst();
    const QSize pixels =
        request.pixelWidth > 0
            ? RenderSize::of(
                  QSizeF(request.pixelWidth, request.pixelWidth * points.height() / points.width()), 1)
            : RenderSize::of(points, request.scale);
    if (!RenderSize::accepted(pixels)) {
        return PdfWorkerReply::pdfFailure(PdfCause::PageTooLarge, RenderSize::refusal(request.page, pixels));
    }
    QImage image;
    if (pixels.width() > 0 && pixels.height() > 0)
        image = renderPage(document, request.page, pixels);
    if (image.isNull() || image.size() != pixels)
        return PdfWorkerReply::messageFailure(QStringLiteral("Failed to render PDF page: ") + request.path);
    if (request.encoding == PdfWorkerRequest::Encoding::Planes)
        reply.planes = PageImage::encode(image);
    else
        reply.pixels = std::move(image);
    return reply;
}

// Where a vector page's QR code is looked for in the pictures it embeds (EmbeddedQrReader), and what was
// found there: the invoice corner's, or the whole page's when its render would be searched whole.
struct EmbeddedQr {
    bool wholePage = false;
    QString payload;
};

// The region of a page of `shown` points where its render's code is looked for: the invoice corner of
// its render at the code's scale, or all of it.
QRectF qrRegion(QSizeF shown, bool wholePage) {
    if (wholePage)
        return QRectF(QPointF(), shown);
    constexpr double scale = InvoicePageFields::qrScale;
    const QRect corner = QrDecoder::invoiceCorner(RenderSize::of(shown, scale));
    return QRectF(corner.x() / scale, corner.y() / scale, corner.width() / scale, corner.height() / scale);
}

// The page read by qpdf, then drawn by PDFium under this worker's limits before it is handed over: a
// page that hangs or exhausts the PDF engine here would do the same to whatever draws the sheet, so it
// is refused (the parent's limits end this worker) rather than copied into the batch. With `qrRender`,
// the page is drawn at the QR code's scale and the render left there: one draw both checks the page and
// shows its code, where a small check and a render of the user's page were two. With `embedded`, the
// code is first looked for in the page's pictures while qpdf has the page open; found there, the page
// gets the small check only.
PdfWorkerReply vector(UserFile& file, const QString& path, int page, bool withText,
                      QImage* qrRender = nullptr, EmbeddedQr* embedded = nullptr) {
    PdfWorkerReply reply;
    VectorPageReader::PageVisit visit;
    if (embedded) {
        visit = [embedded](QPDFPageObjectHelper& shownPage, const QTransform& toShown, QSizeF shown) {
            embedded->payload =
                EmbeddedQrReader::invoicePayload(shownPage, toShown, qrRegion(shown, embedded->wholePage));
        };
    }
    try {
        reply.vectorPage = VectorPageReader::extract(file.bytes(), path, page, visit);
    } catch (const PdfError& e) {
        return PdfWorkerReply::pdfFailure(e.cause(), e.detail());
    }
    if (embedded && !embedded->payload.isEmpty())
        qrRender = nullptr;
    QByteArray pdf = reply.vectorPage.pdf();
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    OpenDocument open;
    const QString unchecked = QStringLiteral("the PDF engine cannot draw the page that qpdf read");
    if (open.load(&buffer) != QPdfDocument::Error::None || open.document().pageCount() != 1)
        return PdfWorkerReply::pdfFailure(PdfCause::VectorUndrawable, unchecked);
    const QSizeF points = reply.vectorPage.size();
    const QSize qrPixels = RenderSize::of(points, InvoicePageFields::qrScale);
    if (qrRender && !qrPixels.isEmpty() && RenderSize::accepted(qrPixels)) {
        QImage drawn = renderPage(open.document(), 0, qrPixels);
        if (drawn.isNull())
            return PdfWorkerReply::pdfFailure(PdfCause::VectorUndrawable, unchecked);
        *qrRender = std::move(drawn);
    } else {
        // Small: what matters is that the drawing ends within the limits, not its pixels. A huge page is
        // drawn smaller still, never left undrawn.
        const double scale = std::min(checkScale, checkSide / std::max(points.width(), points.height()));
        const QSize pixels = RenderSize::of(points, scale).expandedTo(QSize(1, 1));
        if (renderPage(open.document(), 0, pixels).isNull())
            return PdfWorkerReply::pdfFailure(PdfCause::VectorUndrawable, unchecked);
    }
    if (withText)
        reply.text = open.document().getAllText(0).text();
    return reply;
}

// Page 1 placed as the request asks, into `reply`; a failure is kept beside the rest of the reply. A
// render made for the sheet, or the one that checked a vector page, is left in `rendered`, where the QR
// code is looked for; without `rendered` (no fields wanted) a vector page gets only the small check.
void place(UserFile& file, QPdfDocument& document, const PdfWorkerRequest& request, const QString& path,
           PdfWorkerReply& reply, QImage* rendered, EmbeddedQr* embedded) {
    if (request.place == PdfWorkerRequest::Placement::None || reply.pageCount < 1 ||
        (reply.pageCount > 1 && !request.placeMultiPage))
        return;
    reply.placed = request.place;
    PdfWorkerReply placed;
    if (request.place == PdfWorkerRequest::Placement::Vector) {
        placed = vector(file, path, 0, false, rendered, embedded);
    } else {
        const PdfWorkerRequest asked = PdfWorkerRequest::renderAtScale(request.path, 0, request.scale,
                                                                       PdfWorkerRequest::Encoding::Pixels);
        PdfWorkerReply measured;
        measured.pageSizes = {reply.pageSizes.constFirst()};
        placed = render(document, asked, std::move(measured));
        if (!placed.pixels.isNull()) {
            placed.planes = PageImage::encode(placed.pixels);
            if (rendered)
                *rendered = std::move(placed.pixels);
        }
    }
    reply.placeStatus = placed.status;
    reply.placeCause = placed.cause;
    reply.placeMessage = placed.message;
    reply.planes = std::move(placed.planes);
    reply.vectorPage = std::move(placed.vectorPage);
}

// The fields of `page` from those its text gives and its QR code: the one read off its pictures when
// that gave one (`embedded`), else read off the render the placement made when there is one, else off
// a render of the corner where invoices print the code and, only when none is there and the text does
// not tell the invoice, of the whole page (some tickets print it elsewhere). A PDF page's render is a
// drawing, searched beyond the corner as one (QrDecoder::Search::Drawn).
InvoiceFields pageFields(QPdfDocument& document, int page, const InvoiceFields& fromText,
                         const QImage& rendered, QSizeF points, const QString& embedded = {}) {
    if (!embedded.isEmpty())
        return InvoiceFields::reconcile(fromText, InvoiceQr::read(embedded));
    const bool beyondCorner = InvoicePageFields::searchBeyondCorner(fromText);
    QString payload;
    const QSize pixels = RenderSize::of(points, InvoicePageFields::qrScale);
    if (!rendered.isNull()) {
        payload = InvoicePageFields::invoicePayload(rendered, InvoicePageFields::Search::Drawn, beyondCorner);
    } else if (!pixels.isEmpty() && RenderSize::accepted(pixels)) {
        QPdfDocumentRenderOptions corner;
        corner.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        corner.setScaledSize(pixels);
        const QRect region = QrDecoder::invoiceCorner(pixels);
        corner.setScaledClipRect(region);
        payload = InvoicePageFields::invoicePayloadIn(document.render(page, region.size(), corner));
        if (payload.isEmpty() && beyondCorner)
            payload = InvoicePageFields::invoicePayloadIn(renderPage(document, page, pixels),
                                                          InvoicePageFields::Search::Drawn);
    }
    return InvoiceFields::reconcile(fromText, InvoiceQr::read(payload));
}

} // namespace

PdfWorkerReply RequestHandler::handle(const PdfWorkerRequest& request) const {
    const QString path = QDir(request.directory).filePath(request.path);
    UserFile file(path, _limits);
    if (std::optional<PdfWorkerReply> failure = file.open())
        return *failure;
    // What a run reads is read into memory once, hashed, and read from there: the hash is that of what
    // was measured and placed, whatever happens to the file meanwhile.
    const bool forRun = request.kind == PdfWorkerRequest::Kind::Vector ||
                        request.kind == PdfWorkerRequest::Kind::Measure ||
                        request.kind == PdfWorkerRequest::Kind::Read ||
                        request.kind == PdfWorkerRequest::Kind::Fields ||
                        (request.kind == PdfWorkerRequest::Kind::Render &&
                         request.encoding == PdfWorkerRequest::Encoding::Planes);
    if (forRun) {
        if (std::optional<PdfWorkerReply> failure = file.readAll())
            return *failure;
    }
    const bool identify = request.identify && request.page == 0 && file.sha256() != request.knownSha256;
    // OFD e-invoices and photos are told by their first bytes and answered in the same replies.
    if (const FileFormat format = sniffFileFormat(file.device()->peek(16)); format != FileFormat::Pdf) {
        if (std::optional<PdfWorkerReply> failure = forRun ? std::nullopt : file.readAll())
            return *failure;
        return PageSourceRequests::handle(format, file.bytes(), request, path, file.sha256(), identify,
                                          _readFields);
    }
    if (request.kind == PdfWorkerRequest::Kind::Vector) {
        PdfWorkerReply reply = vector(file, path, request.page, identify);
        reply.sha256 = file.sha256();
        return reply;
    }
    OpenDocument open;
    const QPdfDocument::Error error = open.load(file.device());
    if (error != QPdfDocument::Error::None)
        return loadFailure(error, file.device());
    QPdfDocument& document = open.document();

    PdfWorkerReply reply;
    reply.pageCount = document.pageCount();
    if (request.kind == PdfWorkerRequest::Kind::Read) {
        for (int page = 0; page < document.pageCount(); ++page)
            reply.pageSizes.append(document.pagePointSize(page));
        reply.sha256 = file.sha256();
        if (reply.pageCount > 0)
            reply.text = document.getAllText(0).text();
        const InvoiceFields fromText = InvoiceText::read(reply.text);
        // A raster sheet's render costs nothing more to search. A vector page is checked by a small
        // draw, unless its whole render will be searched anyway: then one draw at the code's scale both
        // checks it and shows its code. Where the text tells the invoice, a render of the corner is
        // all the code needs, and cheaper than drawing the whole page large.
        const bool beyondCorner = InvoicePageFields::searchBeyondCorner(fromText);
        const bool searchRender =
            _readFields && (request.place != PdfWorkerRequest::Placement::Vector || beyondCorner);
        QImage rendered;
        EmbeddedQr embedded{beyondCorner, {}};
        place(file, document, request, path, reply, searchRender ? &rendered : nullptr,
              _readFields ? &embedded : nullptr);
        if (reply.pageCount > 0 && _readFields)
            reply.fields =
                pageFields(document, 0, fromText, rendered, reply.pageSizes.constFirst(), embedded.payload);
        return reply;
    }
    if (request.kind == PdfWorkerRequest::Kind::PageSizes) {
        for (int page = 0; page < document.pageCount(); ++page)
            reply.pageSizes.append(document.pagePointSize(page));
        return reply;
    }
    if (request.page < 0 || request.page >= document.pageCount())
        return outOfRange(request.page, document.pageCount());
    reply.pageSizes = {document.pagePointSize(request.page)};
    reply.sha256 = file.sha256();
    if (identify)
        reply.text = document.getAllText(0).text();

    switch (request.kind) {
    case PdfWorkerRequest::Kind::Measure:
    case PdfWorkerRequest::Kind::PageSizes:
        return reply;
    case PdfWorkerRequest::Kind::Render:
        return render(document, request, std::move(reply));
    case PdfWorkerRequest::Kind::Text:
        reply.text = document.getAllText(request.page).text();
        return reply;
    case PdfWorkerRequest::Kind::Fields:
        reply.text = document.getAllText(request.page).text();
        if (_readFields)
            reply.fields = pageFields(document, request.page, InvoiceText::read(reply.text), QImage(),
                                      reply.pageSizes.constFirst());
        return reply;
    case PdfWorkerRequest::Kind::Vector:
    case PdfWorkerRequest::Kind::Read:
        break;
    }
    return PdfWorkerReply::messageFailure(QStringLiteral("Unknown PDF worker request"));
}

} // namespace tessavo
