/*
 * Turns worker requests and replies into length-prefixed binary messages and back. Both encoders
 * pass a field writer to encodeWith, which puts the version byte in front and the length header
 * around the result; both decoders pass a field reader to decodeWith, which expects the payload
 * without that header. Fields carry no names or tags, so a writer and its reader must agree on
 * order and width. The readers check counts, picture sizes and enum numbers, and a refusal comes
 * out as an empty optional.
 */
#include "protocol/PdfWorkerCodec.h"

#include "invoices/InvoiceFieldsCodec.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace tessavo {

namespace {

// Must change whenever the fields, their order or their widths do: decodeWith tells an
// incompatible peer by this number alone.
constexpr quint8 protocolVersion = 6;
// Set on both the writing and the reading stream, so that the bytes of strings and numbers stay
// the same when the two sides run with different Qt releases.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
// A render to pixels is refused beyond this many pixels before anything is allocated for it.
constexpr qint64 maxPixels = PdfWorkerCodec::maxPayloadSize / 4;

QByteArray withHeader(const QByteArray& payload) {
    QByteArray message(PdfWorkerCodec::headerSize, Qt::Uninitialized);
    // The length counts the payload only, not these four bytes: 300 bytes of payload give 00 00 01
    // 2C.
    qToBigEndian(quint32(payload.size()), message.data());
    message.append(payload);
    return message;
}

template <typename Write>
QByteArray encodeWith(Write write) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << protocolVersion;
    write(out);
    return withHeader(payload);
}

void writePixels(QDataStream& out, const QImage& image) {
    const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    out << qint32(pixels.width()) << qint32(pixels.height());
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    QByteArray bytes(rowBytes * pixels.height(), Qt::Uninitialized);
    // Rows of a QImage may lie further apart than width * 4 bytes, so they are copied one by one
    // into a block without gaps; readPixels insists on exactly width * height * 4 bytes.
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(bytes.data() + rowBytes * y, pixels.constScanLine(y), size_t(rowBytes));
    out << bytes;
}

void writeSizes(QDataStream& out, const QList<QSizeF>& sizes) {
    out << quint32(sizes.size());
    for (const QSizeF& size : sizes)
        out << size.width() << size.height();
}

// QDataStream's own list reading reserves whatever count the message claims.
bool readSizes(QDataStream& in, QList<QSizeF>& sizes) {
    quint32 count = 0;
    in >> count;
    // A size takes two doubles, 16 bytes, so the bytes left bound the count before reserve()
    // trusts it: with 40 bytes left, a count of 2 passes and 3 is refused.
    constexpr qint64 bytesPerSize = 2 * sizeof(double);
    if (in.status() != QDataStream::Ok || count > in.device()->bytesAvailable() / bytesPerSize)
        return false;
    sizes.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        double width = 0;
        double height = 0;
        in >> width >> height;
        sizes.append(QSizeF(width, height));
    }
    return true;
}

// Two results must be kept apart: a null QImage means that the message carries no pixels, an empty
// optional that it is damaged.
std::optional<QImage> readPixels(QDataStream& in) {
    qint32 width = 0;
    qint32 height = 0;
    QByteArray bytes;
    in >> width >> height >> bytes;
    if (width == 0 && height == 0 && bytes.isEmpty())
        return QImage();
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and slip under the
    // limit. The byte count must match too, since the copy below reads that many bytes without
    // further checks.
    if (width <= 0 || height <= 0 || qint64(width) * height > maxPixels ||
        bytes.size() != qsizetype(width) * height * 4)
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    const qsizetype rowBytes = qsizetype(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + rowBytes * y, size_t(rowBytes));
    return image;
}

template <typename T>
std::optional<T> decodeWith(const QByteArray& payload, bool (*read)(QDataStream&, T&)) {
    QDataStream in(payload);
    in.setVersion(streamVersion);
    quint8 version = 0;
    in >> version;
    if (version != protocolVersion)
        return std::nullopt;
    // A read past the end yields zeros and sets the stream's status instead of stopping, so the
    // status is looked at once the fields are read. Bytes left over are refused as well: they mean
    // that the two sides disagree about the layout.
    T value;
    if (!read(in, value) || in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return value;
}

bool readRequest(QDataStream& in, PdfWorkerRequest& request) {
    quint8 kind = 0;
    quint8 encoding = 0;
    qint32 page = 0;
    qint32 pixelWidth = 0;
    quint8 place = 0;
    in >> kind >> request.path >> request.directory >> page >> request.scale >> pixelWidth >> encoding >>
        request.identify >> request.knownSha256 >> place >> request.placeMultiPage;
    // Vector serves as the highest placement here and in readReply; a placement numbered above it
    // is refused until both bounds move.
    if (place > quint8(PdfWorkerRequest::Placement::Vector))
        return false;
    request.place = PdfWorkerRequest::Placement(place);
    request.kind = PdfWorkerRequest::Kind(kind);
    request.encoding = PdfWorkerRequest::Encoding(encoding);
    request.page = page;
    request.pixelWidth = pixelWidth;
    // The cast from a byte accepts any number, so the kinds are listed one by one; a new kind is
    // refused until it is added here.
    switch (request.kind) {
    case PdfWorkerRequest::Kind::Measure:
    case PdfWorkerRequest::Kind::PageSizes:
    case PdfWorkerRequest::Kind::Render:
    case PdfWorkerRequest::Kind::Text:
    case PdfWorkerRequest::Kind::Vector:
    case PdfWorkerRequest::Kind::Read:
    case PdfWorkerRequest::Kind::Fields:
        break;
    default:
        return false;
    }
    return request.encoding == PdfWorkerRequest::Encoding::Planes ||
           request.encoding == PdfWorkerRequest::Encoding::Pixels;
}

bool readReply(QDataStream& in, PdfWorkerReply& reply) {
    quint8 status = 0;
    quint8 cause = 0;
    qint32 planeWidth = 0;
    qint32 planeHeight = 0;
    QByteArray rgb;
    QByteArray alpha;
    in >> status >> cause >> reply.message >> reply.pageCount;
    if (cause > quint8(lastPdfCause))
        return false;
    reply.cause = PdfCause(cause);
    if (!readSizes(in, reply.pageSizes))
        return false;
    in >> planeWidth >> planeHeight >> rgb >> alpha;
    reply.status = PdfWorkerReply::Status(status);
    if (status > quint8(PdfWorkerReply::Status::MessageFailure) || planeWidth < 0 || planeHeight < 0)
        return false;
    // Sides of 0 are let through and give a null PageImage, which is how a reply without planes
    // arrives. Whether the planes really inflate to these sides shows only in PageImage::decode().
    reply.planes = PageImage::fromPlanes(planeWidth, planeHeight, rgb, alpha);
    const std::optional<QImage> pixels = readPixels(in);
    if (!pixels)
        return false;
    reply.pixels = *pixels;
    in >> reply.text;
    QByteArray vectorPdf;
    double vectorWidth = 0;
    double vectorHeight = 0;
    in >> vectorPdf >> vectorWidth >> vectorHeight;
    reply.vectorPage = VectorPage(vectorPdf, QSizeF(vectorWidth, vectorHeight));
    in >> reply.sha256;
    quint8 placed = 0;
    quint8 placeStatus = 0;
    quint8 placeCause = 0;
    in >> placed >> placeStatus >> placeCause >> reply.placeMessage;
    if (placed > quint8(PdfWorkerRequest::Placement::Vector) ||
        placeStatus > quint8(PdfWorkerReply::Status::MessageFailure) || placeCause > quint8(lastPdfCause))
        return false;
    reply.placed = PdfWorkerRequest::Placement(placed);
    reply.placeStatus = PdfWorkerReply::Status(placeStatus);
    reply.placeCause = PdfCause(placeCause);
    QByteArray fields;
    in >> fields;
    // The invoice fields travel as one byte array with a length of its own, so however
    // InvoiceFieldsCodec lays them out, this stream's position is unaffected.
    reply.fields = InvoiceFieldsCodec::fromBytes(fields);
    return true;
}

} // namespace

QByteArray PdfWorkerCodec::encode(const PdfWorkerRequest& request) {
    return encodeWith([&](QDataStream& out) {
        out << quint8(request.kind) << request.path << request.directory << qint32(request.page)
            << request.scale << qint32(request.pixelWidth) << quint8(request.encoding) << request.identify
            << request.knownSha256 << quint8(request.place) << request.placeMultiPage;
    });
}

QByteArray PdfWorkerCodec::encode(const PdfWorkerReply& reply) {
    // The whole set of fields is written whatever the status, because readReply reads them in one
    // fixed sequence.
    return encodeWith([&](QDataStream& out) {
        out << quint8(reply.status) << quint8(reply.cause) << reply.message << reply.pageCount;
        writeSizes(out, reply.pageSizes);
        out << qint32(reply.planes.width()) << qint32(reply.planes.height()) << reply.planes.rgbFlate()
            << reply.planes.alphaFlate();
        // Two zeros and an empty array are the form that readPixels takes for "no pixels".
        if (reply.pixels.isNull())
            out << qint32(0) << qint32(0) << QByteArray();
        else
            writePixels(out, reply.pixels);
        out << reply.text;
        out << reply.vectorPage.pdf() << reply.vectorPage.size().width() << reply.vectorPage.size().height();
        out << reply.sha256;
        out << quint8(reply.placed) << quint8(reply.placeStatus) << quint8(reply.placeCause)
            << reply.placeMessage;
        out << InvoiceFieldsCodec::toBytes(reply.fields);
    });
}

// The header must hold at least headerSize bytes, as four are read without asking for its length.
// Widening to 64 bits keeps -1 apart from real lengths: 0C 00 00 00 is exactly 192 MiB and passes,
// one more gives -1.
qint64 PdfWorkerCodec::payloadSize(const QByteArray& header) {
    const qint64 size = qFromBigEndian<quint32>(header.constData());
    return size > maxPayloadSize ? -1 : size;
}

std::optional<PdfWorkerRequest> PdfWorkerCodec::decodeRequest(const QByteArray& payload) {
    return decodeWith<PdfWorkerRequest>(payload, readRequest);
}

std::optional<PdfWorkerReply> PdfWorkerCodec::decodeReply(const QByteArray& payload) {
    return decodeWith<PdfWorkerReply>(payload, readReply);
}

} // namespace tessavo
