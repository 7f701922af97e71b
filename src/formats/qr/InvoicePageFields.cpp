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

QString InvoicePageFields::invoicePayload(const QImage& render) {
    const QString inCorner =
        firstInvoicePayload(QrDecoder::decode(render, QrDecoder::invoiceCorner(render.size())));
    if (!inCorner.isEmpty())
        return inCorner;
    return firstInvoicePayload(QrDecoder::decode(render));
}

QString InvoicePageFields::invoicePayloadIn(const QImage& image) {
    return firstInvoicePayload(QrDecoder::decode(image));
}

InvoiceFields InvoicePageFields::read(const QString& pageText, const QImage& render) {
    return read(pageText, invoicePayload(render));
}

InvoiceFields InvoicePageFields::read(const QString& pageText, const QString& payload) {
    return InvoiceFields::reconcile(InvoiceText::read(pageText), InvoiceQr::read(payload));
}

} // namespace tessavo
