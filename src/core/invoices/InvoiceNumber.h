#pragma once

#include <QString>

namespace tessavo {

// The number that identifies a Chinese invoice, read from the text of its first page, as a key that is
// the same however the text was laid out:
// - a digital (fully electronic) invoice: the 20 digits after "发票号码", e.g. "24312000000012345678";
// - a classic VAT e-invoice: the 10- or 12-digit code after "发票代码" and the 8-digit number after
//   "发票号码", as code + ":" + number, e.g. "031001900111:12345678". A number without its code is not
//   unique (each code restarts the numbering) and gives no key.
// Between a label and its digits may stand spaces, line breaks and colons, full-width ones too, and a
// label's characters may be spaced apart; full-width digits count as digits. A run of digits counts only
// whole: the 18 characters of a taxpayer number, dates, amounts and check codes are never taken, nor a
// number cited after "原", "正数" or "蓝字" (a red-letter invoice names the invoice it cancels). Of each
// kind, the first label followed by such digits counts. Empty when the text holds no such number.
class InvoiceNumber {
public:
    static QString find(const QString& firstPageText);
};

} // namespace tessavo
