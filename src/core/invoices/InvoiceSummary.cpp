/*
 * Numbers the invoices and adds up their money once, in the constructor; the table and the
 * sentences then only format the stored rows and sums. The sentences share one suffix for invoices
 * without a total, so that they report it alike.
 */
#include "invoices/InvoiceSummary.h"

#include "invoices/Money.h"

namespace tessavo {

namespace {

QString unknownPart(int unknown) {
    return unknown > 0 ? QStringLiteral("（%1 张未识别金额）").arg(unknown) : QString();
}

} // namespace

InvoiceSummary::InvoiceSummary(const QList<InvoiceFields>& invoices) {
    int index = 0;
    for (const InvoiceFields& fields : invoices) {
        _rows.append({++index, fields});
        // An unknown amount or tax adds 0 and is not counted; only a missing total is. Totals of
        // 100.00, none and 50.00 give 15000 fen and one unknown.
        _amountFen += fields.amountFen.value_or(0);
        _taxFen += fields.taxFen.value_or(0);
        if (fields.totalFen)
            _totalFen += *fields.totalFen;
        else
            ++_unknownTotals;
    }
}

QStringList InvoiceSummary::header() {
    return {QStringLiteral("序号"), QStringLiteral("发票号码"), QStringLiteral("开票日期"),
            QStringLiteral("类型"), QStringLiteral("销售方"),   QStringLiteral("金额"),
            QStringLiteral("税额"), QStringLiteral("价税合计")};
}

QList<QStringList> InvoiceSummary::table() const {
    using Field = InvoiceFields::Field;
    QList<QStringList> table;
    for (const Row& row : _rows) {
        const InvoiceFields& f = row.fields;
        table.append({QString::number(row.index), f.text(Field::Number), f.text(Field::Date),
                      f.text(Field::Kind), f.text(Field::SellerName), f.text(Field::Amount),
                      f.text(Field::Tax), f.text(Field::Total)});
    }
    // Eight cells, as in header(): the empty ones under date, kind and seller keep the three sums
    // below their own columns.
    table.append({QStringLiteral("合计"), QStringLiteral("%1 张").arg(count()), QString(), QString(),
                  QString(), Money::plain(_amountFen), Money::plain(_taxFen), Money::plain(_totalFen)});
    return table;
}

QString InvoiceSummary::planSentence() const {
    return QStringLiteral("合计 ") + Money::display(_totalFen) + unknownPart(_unknownTotals);
}

QString InvoiceSummary::logLine() const {
    return QStringLiteral("合计: %1 张发票，").arg(count()) + Money::display(_totalFen) +
           unknownPart(_unknownTotals);
}

QString InvoiceSummary::countSentence() const {
    return QStringLiteral("共 %1 张发票").arg(count()) + unknownPart(_unknownTotals);
}

} // namespace tessavo
