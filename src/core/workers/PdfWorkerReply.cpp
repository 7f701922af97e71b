/*
 * Builds failed replies as plain data and turns a reply's status back into an exception.
 */
#include "workers/PdfWorkerReply.h"

#include "errors/MessageError.h"
#include "errors/PdfError.h"

namespace tessavo {

PdfWorkerReply PdfWorkerReply::pdfFailure(const QString& cause, PdfError::Kind kind) {
    PdfWorkerReply reply;
    reply.status = Status::PdfFailure;
    reply.message = cause;
    reply.failure = kind;
    return reply;
}

PdfWorkerReply PdfWorkerReply::messageFailure(const QString& message) {
    PdfWorkerReply reply;
    reply.status = Status::MessageFailure;
    reply.message = message;
    return reply;
}

// The caller supplies the path, which goes into PdfError only; a MessageError carries just its
// message. An Ok reply returns without effect.
void PdfWorkerReply::throwIfFailed(const QString& path) const {
    switch (status) {
    case Status::Ok:
        return;
    case Status::PdfFailure:
        throw PdfError(message, path, failure);
    case Status::MessageFailure:
        throw MessageError(message);
    }
}

} // namespace tessavo
