#pragma once

#include "protocol/PdfWorkerLimits.h"
#include "protocol/PdfWorkerReply.h"
#include "protocol/PdfWorkerRequest.h"

namespace tessavo {

// The work of a PDF worker: opens the request's file with PDFium (QPdfDocument), or with qpdf for a
// vector page, answers and closes it again, on every path. Failures come back as replies, never as
// exceptions.
class RequestHandler {
public:
    // Only limits.maxFileBytes is used here; the others are the parent's and the process's.
    // Without `readFields`, a Read or a Fields leaves its invoice fields empty: what a run cost before it read them,
    // for the benchmark that weighs them (TESSAVO_BENCH_NO_FIELDS), never for a user.
    explicit RequestHandler(const PdfWorkerLimits& limits, bool readFields = true)
        : _limits(limits)
        , _readFields(readFields) {}

    PdfWorkerReply handle(const PdfWorkerRequest& request) const;

private:
    PdfWorkerLimits _limits;
    bool _readFields;
};

} // namespace tessavo
