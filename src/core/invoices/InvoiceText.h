#pragma once

#include "invoices/InvoiceFields.h"

#include <QString>

namespace tessavo {

// The fields of an invoice as page 1's text layer shows them, each with the source Text, each empty
// unless its label is followed by a value of the right form:
// - code and number as InvoiceNumber reads them; the kind from the title (InvoiceKinds::fromTitle);
// - "开票日期" then "2024年05月20日" (or 2024-05-20), a real date;
// - "名称" then the name, up to the line's end, the next label or the cipher area beside it, assigned to the
// party ("购买方",
//   "销售方", their characters maybe on lines of their own) whose mark stands last before it; a name
//   before both marks belongs to neither;
// - "纳税人识别号" then 15 to 20 capitals and digits, to the party the same way;
// - "合计" (not "价税合计") then the amount and the tax, "¥" before each optional; a tax shown as "***"
//   (tax-exempt) stays empty;
// - "（小写）" then the total with tax.
// Parties and sums are read only from a text that says "发票" somewhere: a till receipt has a "合计" too.
// Amount and tax that do not add up to the total are both dropped: one of them was misread.
// Text whose glyphs map to no Unicode ("489:;<=") holds no labels and gives nothing.
class InvoiceText {
public:
    static InvoiceFields read(const QString& firstPageText);
};

} // namespace tessavo
