#pragma once

#include "history/HistoryRecords.h"
#include "invoices/InvoiceFields.h"

#include <QList>
#include <QString>

namespace tessavo {

// One invoice as the summary lists it: the file it came from (named on hover, never in the table) and
// what was read off it.
struct SummaryInvoice {
    QString fileName;
    InvoiceFields fields;

    bool operator==(const SummaryInvoice&) const = default;

    // What an invoice key alone tells (InvoiceIdentity::invoiceNumber, the history's invoice number):
    // the number, and a classic invoice's code before its ":". Every other field is unknown.
    static SummaryInvoice fromKey(const QString& fileName, const QString& identityKey);
    // The invoices of the history's records in the order they were recorded, each named by its file's
    // name, with the fields kept when it printed (only the number for records older than those).
    static QList<SummaryInvoice> ofHistory(const QList<InvoiceRecord>& records);
    static QList<InvoiceFields> fieldsOf(const QList<SummaryInvoice>& invoices);
};

} // namespace tessavo
