#pragma once

#include <QImage>
#include <QRect>
#include <QStringList>

namespace tessavo {

// QR codes read from a page's render (zxing-cpp), for the invoice fields a QR carries. Runs where the
// page is rendered: in the workers.
class QrDecoder {
public:
    // How hard a search looks. `Thorough` sets each part of the image dark or light by its surroundings
    // and tries a smaller copy of a large image too: for photos and scans, where light and paper vary, and
    // for the small corner where invoices print their code. `Drawn` takes every pixel darker than mid-grey
    // for a module, on the image as it is: a render of a page drawn in PDF has no shadow to allow for, and
    // on a page that holds no code (where the search is at its dearest) it costs about a quarter.
    // `Picture` is for a picture a PDF embeds, which is often the code alone at one pixel a module: read
    // first as nothing but a code (zxing's pure mode, which needs no finder search), then as `Drawn`.
    enum class Search { Thorough, Drawn, Picture };

    // The texts of the QR codes found in `region` of `image` (the whole image when `region` is null),
    // top to bottom as zxing finds them; empty when there are none. A transparent render (what PDFium
    // gives for an unpainted page) is read as if on white paper, and codes turned by 90° or mirrored
    // count too. The image is never changed.
    static QStringList decode(const QImage& image, const QRect& region = {},
                              Search search = Search::Thorough);
    // The region of a page's render where Chinese invoices print their QR (within 30 mm of the top-left
    // corner of a 240 x 140 mm invoice): the left quarter, the top third. Decoding there first costs a
    // fraction of the whole page.
    static QRect invoiceCorner(const QSize& renderSize);
};

} // namespace tessavo
