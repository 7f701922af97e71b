#pragma once

#include "invoices/InvoiceSummary.h"
#include "summary/SummaryInvoice.h"

#include <QAbstractTableModel>

namespace tessavo {

// The claim's summary (汇总表) as a table: one row per invoice in the order given, then the totals row
// (the count, the sums, and how many invoices have no total with tax). A field that was not read stays
// empty: nothing is guessed.
class SummaryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Index, Number, Date, Kind, Seller, Amount, Tax, Total, ColumnCount };
    enum Role {
        TotalsRowRole = Qt::UserRole + 1, // true on the totals row
        FenRole, // a money cell's value in whole fen (qint64); invalid where unknown or not money
    };

    explicit SummaryModel(QObject* parent = nullptr);

    // Replaces every row.
    void setInvoices(const QList<SummaryInvoice>& invoices);
    const QList<SummaryInvoice>& invoices() const { return _invoices; }
    const InvoiceSummary& summary() const { return _summary; }
    // "3 张发票 · 合计 ¥1,234.56（1 张未识别金额）", or "没有发票" for none.
    QString totalsSentence() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant _invoiceData(int row, int column, int role) const;
    QVariant _totalsData(int column, int role) const;

    QList<SummaryInvoice> _invoices;
    InvoiceSummary _summary{{}};
};

} // namespace tessavo
