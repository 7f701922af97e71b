#include "summary/SummaryInvoice.h"

#include <QFileInfo>

#include <algorithm>

namespace tessavo {

SummaryInvoice SummaryInvoice::fromKey(const QString& fileName, const QString& identityKey) {
    using Field = InvoiceFields::Field;
    SummaryInvoice invoice{fileName, {}};
    if (identityKey.isEmpty())
        return invoice;
    const qsizetype colon = identityKey.indexOf(QLatin1Char(':'));
    invoice.fields.number = colon < 0 ? identityKey : identityKey.mid(colon + 1);
    invoice.fields.setSource(Field::Number, FieldSource::Text);
    if (colon > 0) {
        invoice.fields.code = identityKey.left(colon);
        invoice.fields.setSource(Field::Code, FieldSource::Text);
    }
    return invoice;
}

QList<SummaryInvoice> SummaryInvoice::ofHistory(const QList<InvoiceRecord>& records) {
    // The history shows the newest first; a claim lists them as they were printed.
    QList<InvoiceRecord> printed = records;
    std::stable_sort(printed.begin(), printed.end(),
                     [](const InvoiceRecord& a, const InvoiceRecord& b) { return a.id < b.id; });
    QList<SummaryInvoice> invoices;
    invoices.reserve(printed.size());
    // The fields as read when the invoice printed; a record from before they were kept has its number.
    for (const InvoiceRecord& record : printed) {
        const QString name = QFileInfo(record.file.filePath).fileName();
        invoices.append(record.file.fields.isEmpty() ? fromKey(name, record.file.invoiceNumber)
                                                     : SummaryInvoice{name, record.file.fields});
    }
    return invoices;
}

QList<InvoiceFields> SummaryInvoice::fieldsOf(const QList<SummaryInvoice>& invoices) {
    QList<InvoiceFields> fields;
    fields.reserve(invoices.size());
    for (const SummaryInvoice& invoice : invoices)
        fields.append(invoice.fields);
    return fields;
}

} // namespace tessavo
