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

QString InvoicePageFields::invoicePayload(const QImage& render, Search whole) {
    const QString inCorner =
        firstInvoicePayload(QrDecoder::decode(render, QrDecoder::invoiceCorner(render.size())));
    if (!inCorner.isEmpty())
        return inCorner;
    return firstInvoicePayload(QrDecoder::decode(render, {}, whole));
}

QString InvoicePageFields::invoicePayloadIn(const QImage& image, Search search) {
    return firstInvoicePayload(QrDecoder::decode(image, {}, search));
}

InvoiceFields InvoicePageFields::read(const QString& pageText, const QImage& render, Search whole) {
    return read(pageText, invoicePayload(render, whole));
}

InvoiceFields InvoicePageFields::read(const QString& pageText, const QString& payload) {
    return InvoiceFields::reconcile(InvoiceText::read(pageText), InvoiceQr::read(payload));
}

} // namespace tessavo
