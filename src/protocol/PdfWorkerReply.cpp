#include "protocol/PdfWorkerReply.h"

#include "invoices/InvoiceFieldsCodec.h"
#include "protocol/MessageError.h"
#include "protocol/PackedSha256.h"
#include "protocol/PdfError.h"

#include <QDataStream>
#include <QIODevice>

namespace tessavo {

PdfWorkerReply PdfWorkerReply::pdfFailure(PdfCause cause, const QString& detail) {
    PdfWorkerReply reply;
    reply.status = Status::PdfFailure;
    reply.message = detail;
    reply.cause = cause;
    return reply;
}

PdfWorkerReply PdfWorkerReply::messageFailure(const QString& message) {
    PdfWorkerReply reply;
    reply.status = Status::MessageFailure;
    reply.message = message;
    return reply;
}

void PdfWorkerReply::throwIfFailed(const QString& path) const {
    switch (status) {
    case Status::Ok:
        return;
    case Status::PdfFailure:
        throw PdfError(cause, message, path);
    case Status::MessageFailure:
        throw MessageError(message);
    }
}

void PdfWorkerReply::throwIfPlacementFailed(const QString& path) const {
    switch (placeStatus) {
    case Status::Ok:
        return;
    case Status::PdfFailure:
        throw PdfError(placeCause, placeMessage, path);
    case Status::MessageFailure:
        throw MessageError(placeMessage);
    }
}

QByteArray PdfWorkerReply::packLight() const {
    // A reading's page is placed as planes or vectors, never as pixels: there are none to keep. A failure
    // to place stays (it is small, and what the row shows); a page placed is asked for again.
    QByteArray packed;
    QDataStream out(&packed, QIODevice::WriteOnly);
    out << quint8(status) << quint8(cause) << message << pageCount << pageSizes;
    PackedSha256(sha256).write(out);
    out << quint8(placed) << quint8(placeStatus) << quint8(placeCause) << placeMessage;
    InvoiceFieldsCodec::write(out, fields);
    // The stream grows its buffer ahead: kept for the whole run, the record takes what it needs.
    packed.squeeze();
    return packed;
}

PdfWorkerReply PdfWorkerReply::unpackLight(const QByteArray& packed) {
    PdfWorkerReply reply;
    QDataStream in(packed);
    quint8 status = 0;
    quint8 cause = 0;
    in >> status >> cause >> reply.message >> reply.pageCount >> reply.pageSizes;
    reply.status = PdfWorkerReply::Status(status);
    reply.cause = PdfCause(cause);
    reply.sha256 = PackedSha256::read(in).text();
    quint8 placed = 0;
    quint8 placeStatus = 0;
    quint8 placeCause = 0;
    in >> placed >> placeStatus >> placeCause >> reply.placeMessage;
    reply.placed = PdfWorkerRequest::Placement(placed);
    reply.placeStatus = PdfWorkerReply::Status(placeStatus);
    reply.placeCause = PdfCause(placeCause);
    [[maybe_unused]] const bool read = InvoiceFieldsCodec::read(in, reply.fields);
    Q_ASSERT(read);
    return reply;
}

} // namespace tessavo
