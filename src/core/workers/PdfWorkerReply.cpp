#include "workers/PdfWorkerReply.h"

#include "errors/MessageError.h"
#include "errors/PdfError.h"

namespace tessavo {

PdfWorkerReply PdfWorkerReply::pdfFailure(const QString& cause) {
    PdfWorkerReply reply;
    reply.status = Status::PdfFailure;
    reply.message = cause;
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
        throw PdfError(message, path);
    case Status::MessageFailure:
        throw MessageError(message);
    }
}

} // namespace tessavo
