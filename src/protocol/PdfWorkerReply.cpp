#include "protocol/PdfWorkerReply.h"

#include "protocol/MessageError.h"
#include "protocol/PdfError.h"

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

} // namespace tessavo
