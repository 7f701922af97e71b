#pragma once

#include <QRectF>
#include <QString>
#include <QTransform>

#include <QtGlobal>

class QPDFPageObjectHelper;

namespace tessavo {

// What EmbeddedQrReader decodes of a user's page. A picture beyond these is passed over unread: the
// pictures are the user's, and a declared size or a stream may lie. Far beyond any invoice's code (a
// few hundred pixels a side, a few kilobytes).
struct EmbeddedQrBounds {
    int side = 1024;                        // pixels of a picture's longer side
    qint64 streamBytes = qint64(256) << 10; // a picture's stream as stored
    int pictures = 8;                       // distinct pictures within the region decoded on one page
    qint64 contentTokens = qint64(1) << 20; // tokens of the page's content read to find where they go
};

// Reads the invoice QR code of a PDF page off the picture the page embeds for it, as issuers of
// e-invoices draw it: a small square image, grey or colour or a 1-bit mask, Flate or DCT compressed.
// Reading its few pixels costs a fraction of drawing the page's corner and searching the drawing.
// Only the pictures that the page's content draws wholly within `region` count (the page's own and
// those of the forms it draws, one level deep), so that the answer is the one a search of the region
// of the page's render would give. Runs in the worker only, on the page qpdf has open.
class EmbeddedQrReader {
public:
    using Bounds = EmbeddedQrBounds;

    // The first QR payload found that InvoiceQr reads as an invoice's; empty when none is (no picture
    // there, none a code, a picture in a form this does not decode, or anything unreadable). `toShown`
    // maps the page's space onto the page as shown, where `region` is. Never throws.
    static QString invoicePayload(QPDFPageObjectHelper& page, const QTransform& toShown, const QRectF& region,
                                  const Bounds& bounds = {});
};

} // namespace tessavo
