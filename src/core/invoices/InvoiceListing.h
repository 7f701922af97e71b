#pragma once

#include "invoices/InvoiceFields.h"

#include <QString>

namespace tessavo {

// tessavo-impose's listing of the invoices it would place: one tab-separated line per invoice page.
class InvoiceListing {
public:
    // "file\tpage\tkind\tnumber\tdate\tseller\tbuyer\tamount\ttax\ttotal"
    static QString header();
    // The page counted from 1; the date as YYYY-MM-DD, money as plain decimals with two places, an
    // unknown field empty. Tabs and line breaks inside a value (a file name may hold them) become
    // spaces, so that a line is always one invoice with ten columns.
    static QString line(const QString& file, int page, const InvoiceFields& fields);
};

} // namespace tessavo
