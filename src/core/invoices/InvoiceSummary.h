#pragma once

#include "invoices/InvoiceFields.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessavo {

// The claim's summary (汇总表): one row per invoice, in the order given, and the totals. Sums add the
// amounts that are known and count the invoices whose total with tax is not.
class InvoiceSummary {
public:
    struct Row {
        int index = 0; // 序号, from 1
        InvoiceFields fields;
    };

    explicit InvoiceSummary(const QList<InvoiceFields>& invoices);

    const QList<Row>& rows() const { return _rows; }
    int count() const { return static_cast<int>(_rows.size()); }
    qint64 amountFen() const { return _amountFen; }
    qint64 taxFen() const { return _taxFen; }
    qint64 totalFen() const { return _totalFen; }
    // Invoices whose total with tax is unknown, left out of totalFen().
    int unknownTotals() const { return _unknownTotals; }

    // "序号", "发票号码", "开票日期", "类型", "销售方", "金额", "税额", "价税合计".
    static QStringList header();
    // The rows as text, money as plain decimals ("1886.79"), then the totals row ("合计" under 序号, the
    // count of invoices under 发票号码: "3 张"): what a CSV file holds.
    QList<QStringList> table() const;
    // "合计 ¥1,234.56", or "合计 ¥1,234.56（3 张未识别金额）" when some totals are unknown.
    QString planSentence() const;
    // "共 3 张发票" / "共 3 张发票（1 张未识别金额）".
    QString countSentence() const;
    // The last line of tessavo-impose's log: "合计: 3 张发票，¥1,234.56", with "（1 张未识别金额）" after it
    // when some totals are unknown.
    QString logLine() const;

private:
    QList<Row> _rows;
    qint64 _amountFen = 0;
    qint64 _taxFen = 0;
    qint64 _totalFen = 0;
    int _unknownTotals = 0;
};

} // namespace tessavo
