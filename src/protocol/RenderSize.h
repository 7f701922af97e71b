#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

namespace tessavo {

// The pixel size of a page rendered at so many pixels per point, and the largest render accepted. The
// engine's sheets take pages at two pixels per point; the preview and printing at other scales.
class RenderSize {
public:
    // About 160 MB while rendering. A0 at 2x is 32 million pixels; anything beyond is refused before
    // rendering, never left to fail for lack of memory.
    static constexpr qint64 maxPixels = 40'000'000;
    // PDFium and QImage refuse wider or taller bitmaps.
    static constexpr int maxSide = 32767;

    // Points x scale, each side truncated toward zero; an empty size when a side is not a finite number.
    // A side beyond maxSide comes out as maxSide + 1, so that it is refused and never overflows.
    static QSize of(QSizeF points, double scale = 2);

    static bool accepted(QSize pixels) {
        return pixels.width() <= maxSide && pixels.height() <= maxSide &&
               qint64(pixels.width()) * pixels.height() <= maxPixels;
    }
    // Why a render of `pixels` for page `page` (counted from 0) is refused, as a PdfError's cause.
    static QString refusal(int page, QSize pixels);
};

} // namespace tessavo
