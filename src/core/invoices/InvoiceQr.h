#pragma once

#include "invoices/InvoiceFields.h"

#include <QString>

namespace tessavo {

// The fields a Chinese invoice's QR code carries, each with the source Qr:
// - the comma-separated form "01,<kind code>,<code>,<number>,<amount>,<YYYYMMDD>,<check code>,<crc>":
//   a classic invoice (8-digit number, 10- or 12-digit code) gives its amount before tax, a digital one
//   (20-digit number, no code) its total with tax;
// - a verification URL whose query holds "bill_num" (and maybe "bill_code") and "total_amount" in fen.
// A field of the wrong form stays empty; a payload without a number of either form is not an invoice's
// QR and gives nothing at all.
class InvoiceQr {
public:
    static InvoiceFields read(const QString& payload);
};

} // namespace tessavo
