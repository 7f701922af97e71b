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
// kind, the first label followed by such digits counts.
// Digital invoices as their issuing platform writes them draw the labels of the header first and the
// values after them, so that the text reads "发票号码：开票日期：25437000000297554203 2025年…": where the
// label "发票号码" is followed by no digits, the one run of exactly 20 digits in the text that no other
// label cites (a check code, a confirmation number, a cancelled invoice) is the number; two such runs
// give none, and so does a text with the labels of a classic invoice ("发票代码", "校验码"), whose check
// code has 20 digits too. Empty when the text holds no such number.
class InvoiceNumber {
public:
    struct Parts {
        QString code; // empty for a digital invoice
        QString number;
    };

    static QString find(const QString& firstPageText);
    // The code and number as read, each empty when not found; a classic number comes without its code
    // when the code is missing.
    static Parts read(const QString& firstPageText);
};

} // namespace tessavo
