/*
 * Combines what a page's text says with what its QR code says about an invoice. The text is read
 * first, because an identity key found there limits the QR search to the corner; the payload found
 * is then parsed and reconciled with the text's fields.
 */
#include "InvoicePageFields.h"

#include "QrDecoder.h"
#include "invoices/InvoiceQr.h"
#include "invoices/InvoiceText.h"

namespace tessavo {

namespace {

QString firstInvoicePayload(const QStringList& payloads) {
    for (const QString& payload : payloads) {
        if (!InvoiceQr::read(payload).isEmpty())
            return payload;
    }
    return {};
}

} // namespace

QString InvoicePageFields::invoicePayload(const QImage& render, Search whole, bool beyondCorner) {
    const QString inCorner =
        firstInvoicePayload(QrDecoder::decode(render, QrDecoder::invoiceCorner(render.size())));
    // A hit in the corner ends the search, so the whole render is decoded only after a miss there.
    if (!inCorner.isEmpty() || !beyondCorner)
        return inCorner;
    return firstInvoicePayload(QrDecoder::decode(render, {}, whole));
}

bool InvoicePageFields::searchBeyondCorner(const InvoiceFields& fromText) {
    return fromText.identityKey().isEmpty();
}

QString InvoicePageFields::invoicePayloadIn(const QImage& image, Search search) {
    return firstInvoicePayload(QrDecoder::decode(image, {}, search));
}

InvoiceFields InvoicePageFields::read(const QString& pageText, const QImage& render, Search whole) {
    const InvoiceFields fromText = InvoiceText::read(pageText);
    return InvoiceFields::reconcile(fromText,
                                    InvoiceQr::read(invoicePayload(render, whole, searchBeyondCorner(fromText))));
}

} // namespace tessavo
