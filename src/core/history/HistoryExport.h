#pragma once

#include "history/HistoryRecords.h"

#include <QByteArray>
#include <QString>

namespace tessavo {

// The print history as text for people and other programs. Both forms give an invoice's fields in the
// same order: time, outcome, printer, batch name, file path, SHA-256, page width and height in points,
// invoice number. Times are UTC in ISO 8601 ("2026-12-10T14:32:05Z"), outcomes their keywords ("printed",
// "failed", "preview"), sizes the shortest decimal that reads back the same.
class HistoryExport {
public:
    // A CSV file (CsvWriter: safe to open in a spreadsheet, UTF-8 with a byte order mark): a header
    // line, then one line per record.
    static QByteArray csv(const QList<InvoiceRecord>& records);

    // One line for tessavo-impose --history, the fields separated by tabs and without a line break. A tab
    // or line break inside a field (a file name may hold one) becomes a space, so that each invoice stays
    // one line of as many fields.
    static QString textLine(const InvoiceRecord& record);
};

} // namespace tessavo
