#pragma once

#include "QrDecoder.h"
#include "invoices/InvoiceFields.h"

#include <QImage>
#include <QString>

namespace tessavo {

// The fields of an invoice's page, read where the page is open: from its text and from the QR code found
// on its render (the invoice corner first, the whole render when none is there), reconciled by
// InvoiceFields::reconcile. A QR that carries no invoice (a shop's link) is passed over for the next
// one; a page without text, or without a QR, gives what the other holds.
// The corner is always searched thoroughly; `whole` is how the rest of the render is (QrDecoder::Search).
// The rest is searched only when the text does not already tell which invoice the page is: invoices
// print their code in the corner, and searching a whole page that has none was most of what reading a
// file for vector sheets cost.
class InvoicePageFields {
public:
    using Search = QrDecoder::Search;

    static InvoiceFields read(const QString& pageText, const QImage& render, Search whole = Search::Thorough);
    // The first of `render`'s QR payloads that InvoiceQr reads as an invoice's; empty when none does.
    // Without `beyondCorner`, only the corner is searched.
    static QString invoicePayload(const QImage& render, Search whole = Search::Thorough,
                                  bool beyondCorner = true);
    // Whether a page whose text reads as `fromText` is worth searching beyond the corner for its code.
    static bool searchBeyondCorner(const InvoiceFields& fromText);
    // The same over the whole of `image` only: for a render of the corner alone, or of the page.
    static QString invoicePayloadIn(const QImage& image, Search search = Search::Thorough);
    // Pixels per point of the render a QR code is read from when the sheet makes none: that of a raster
    // sheet, where a code's modules are several pixels wide.
    static constexpr double qrScale = 2;
};

} // namespace tessavo
