#pragma once

#include "invoices/InvoiceSummary.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessavo {

// The claim's summary written for a spreadsheet.
class SummaryExport {
public:
    enum class Format { Xlsx, Csv };

    // CSV, UTF-8 with a byte order mark, through CsvWriter: the header, one line per invoice (invoice
    // numbers as text, money as plain decimals), the totals line.
    static QByteArray csv(const InvoiceSummary& summary);
    // An .xlsx workbook (libxlsxwriter), one sheet "汇总表": the header bold and frozen, invoice numbers
    // as text cells (every digit of a 20-digit number survives), dates as date cells, money as number
    // cells in the format "¥#,##0.00" (empty where unknown), the totals row as SUM formulas that carry
    // their values, and the plan sentence under the table.
    static QByteArray xlsx(const InvoiceSummary& summary);
    // Writes csv() or xlsx() to `path`, by its ending (".csv", else .xlsx), replacing it only once
    // the whole file is written. The error in the interface's words when it fails.
    static std::optional<QString> write(const InvoiceSummary& summary, const QString& path);
    // The same in the format asked for, whatever the path's ending.
    static std::optional<QString> write(const InvoiceSummary& summary, const QString& path, Format format);
};

} // namespace tessavo
