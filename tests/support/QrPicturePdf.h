#pragma once

#include "support/InvoicePdf.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessavo::testing {

// How the picture of an invoice's QR code is stored in the file: the ways issuers store it, and the
// ways a hostile or damaged file breaks it.
enum class QrPicture {
    Grey,          // 8-bit DeviceGray, one pixel a module, Flate
    InvertedMask,  // a 1-bit /ImageMask whose /Decode [1 0] paints the set bits
    Jpeg,          // 8-bit DeviceGray at four pixels a module, DCT
    IndexedColour, // 1-bit /Indexed over DeviceRGB: white and a dark blue
    NotACode,      // a square of grey noise in its place; the code drawn as vector squares beside it
    HugeDeclared,  // the Grey picture's dictionary declaring 100000 x 100000 pixels
    Truncated,     // the Grey picture's Flate stream cut to a third
};

// invoicePdf(payload, lines, words, qrAt) with the picture QPdfWriter embeds for the code rewritten by
// qpdf into `picture`'s form, at the same place on the page.
QByteArray qrPicturePdf(const QString& payload, const QStringList& lines, InvoiceWords words,
                        QrPicture picture, QPointF qrAt = {22, 16});

} // namespace tessavo::testing
