#pragma once

#include "workers/PdfWorkerLimits.h"
#include "workers/PdfWorkerReply.h"
#include "workers/PdfWorkerRequest.h"

namespace tessavo {

// The work of a PDF worker: opens the request's file with PDFium (QPdfDocument), answers and closes it
// again, on every path. Failures come back as replies, never as exceptions.
class RequestHandler {
public:
    // The largest 2x render accepted, in pixels (160 MB while rendering). A0 at 2x is 32 million pixels;
    // anything beyond is refused before rendering, never left to fail for lack of memory.
    static constexpr qint64 maxPixels = 40'000'000;
    // PDFium and QImage refuse wider or taller bitmaps.
    static constexpr int maxSide = 32767;

    // Only limits.maxFileBytes is used here; the others are the parent's and the process's.
    explicit RequestHandler(const PdfWorkerLimits& limits)
        : _limits(limits) {}

    PdfWorkerReply handle(const PdfWorkerRequest& request) const;

private:
    PdfWorkerLimits _limits;
};

} // namespace tessavo
