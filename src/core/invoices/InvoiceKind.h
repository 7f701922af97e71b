#pragma once

#include <QString>

namespace tessavo {

enum class InvoiceKind {
    Unknown, // nothing said what it is: shown empty
    VatSpecial,
    VatOrdinary,
    DigitalSpecial,
    DigitalOrdinary,
    Toll,
    RailwayTicket,
    Taxi,
    Other, // an invoice, but of none of the kinds above
};

// What kind of invoice a page is, from the kind code of its QR and from its title.
class InvoiceKinds {
public:
    // "增值税专用发票", "增值税普通发票", "电子发票（增值税专用发票）", "电子发票（普通发票）", "通行费",
    // "铁路电子客票", "出租车", "其他"; empty for Unknown.
    static QString words(InvoiceKind kind);
    // The QR's two-digit kind code: 01 and 08 special, 04, 10 and 11 ordinary, 14 toll, 31 and 32 the
    // digital ones, 51 the railway ticket; any other code of two digits is Other, anything else Unknown.
    static InvoiceKind fromQrCode(const QString& code);
    // The title as page 1's text shows it (NFKC-normalised, its characters maybe spaced apart): the first
    // kind named, the specific ones (toll, railway, taxi) before the general VAT titles. Unknown when
    // the text names none: a receipt is not guessed into an invoice.
    static InvoiceKind fromTitle(const QString& normalizedText);
    // The title names a kind the QR's code cannot tell (toll, railway, taxi, a digital invoice); otherwise
    // the QR's code; otherwise the title's general kind.
    static InvoiceKind reconcile(InvoiceKind fromQr, InvoiceKind fromTitle);
};

} // namespace tessavo
