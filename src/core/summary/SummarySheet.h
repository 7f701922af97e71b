#pragma once

#include "invoices/InvoiceSummary.h"

#include <QByteArray>

namespace tessavo {

// The claim's summary as an A4 sheet drawn as vectors (text stays text), to be stapled in front of the
// invoices: the title "发票汇总表", the table of InvoiceSummary with its totals row, the count of invoices
// and the plan sentence, and blank fields for "报销人", "审核" and "日期". One page holds 36 invoices; a
// longer claim continues on further pages, each with the table's header, the totals and the fields on
// the last. Texts too wide for their cell are set smaller, down to a size still legible, then cut with
// "…"; sums are set smaller still but never cut.
class SummarySheet {
public:
    static constexpr int rowsPerPage = 36;
    // A PDF document of the sheet, A4 portrait, in points.
    static QByteArray pdf(const InvoiceSummary& summary);
};

} // namespace tessavo
