#pragma once

#include "engine/PdfPageSizeInfo.h"

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace tessavo {

// PDFium (QPdfDocument) behind QFuture-returning workers. Every call opens the document afresh on a
// worker thread, looks at page 1 only and closes the document before its future completes, on every
// path. Failures travel in the future: PdfError naming the file and the cause, or MessageError
// "Failed to render PDF page: <path>" when a page that opened yields no image.
class PdfRasterizer {
public:
    // The largest 2x render accepted, in pixels (about 160 MB while rendering). A0 at 2x is 32 million
    // pixels; anything beyond is refused with a PdfError before rendering, never left to fail for
    // lack of memory.
    static constexpr qint64 maxPixels = 40'000'000;
    // PDFium and QImage refuse wider or taller bitmaps.
    static constexpr qint64 maxSide = 32767;

    // Page count and the size of page 1 in points as PDFium reports them; rotation 0. A document
    // without pages fails with a PdfError (page 1 out of range); so do damaged, encrypted, empty and
    // non-PDF files.
    static QFuture<PdfPageSizeInfo> measureFirstPage(const QString& path);

    // Page 1 at two pixels per point (sizes truncated), annotations drawn, transparent background.
    static QFuture<QImage> renderFirstPage(const QString& path);

    // Points x 2, truncated toward zero; an empty size when a side is not a finite number.
    static QSize pixelSizeFor(QSizeF points);
};

} // namespace tessavo
