#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

namespace tessavo::ofd {

class OfdDocument;

// A page of an OFD document as a picture (raster mode) or as a one-page PDF whose text stays text (vector
// mode, placed on a sheet like any PDF page). Throws OfdError.
class OfdRenderer {
public:
    // `pixelsPerPoint`: 2 gives the engine's "twice its size". The picture is the page's box, rounded up to
    // whole pixels, on `background`.
    static QImage renderImage(OfdDocument& document, int page, double pixelsPerPoint,
                              const QColor& background = Qt::white);
    // The page at its own size in points; the PDF's resolution only rounds coordinates (1/720 inch).
    static QByteArray renderPdf(OfdDocument& document, int page);
};

} // namespace tessavo::ofd
