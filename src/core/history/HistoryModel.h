#pragma once

#include "history/HistoryRecords.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QCoro/QCoroTask>

namespace tessavo {

class HistoryStore;

// The invoices of the print history as a table, newest first: one row per invoice a batch sent (time,
// outcome, printer, batch, file, and the fields kept when it printed: number, kind, date, seller, total
// with tax), as many as the filter finds (InvoiceQuery::filter, read by the store, so that it reaches
// invoices older than those shown). Sorting is a QSortFilterProxyModel's on SortRole, which orders the
// numbers, times, dates and totals by their values rather than by their texts.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        TimeColumn,
        OutcomeColumn,
        PrinterColumn,
        BatchColumn,
        FileColumn,
        NumberColumn,
        KindColumn,
        DateColumn,
        SellerColumn,
        TotalColumn,
        ColumnCount
    };
    enum Role {
        // Times as milliseconds since the epoch, dates as QDate, totals in fen (unknown below any),
        // numbers padded so that a longer number sorts after a shorter one; the text elsewhere.
        SortRole = Qt::UserRole + 1,
        InvoiceIdRole, // qint64
        RunIdRole,     // qint64
        PathRole,      // the file's absolute path
    };

    // At most this many invoices are read; the filter finds older ones.
    static constexpr qsizetype shownInvoices = 2000;

    // `store` may be null (no history): the model stays empty and says so. It must outlive the model.
    explicit HistoryModel(HistoryStore* store, QObject* parent = nullptr);

    HistoryStore* store() const { return _store; }
    const QString& filter() const { return _filter; }
    // Kept for the next reload().
    void setFilter(const QString& filter) { _filter = filter.trimmed(); }

    // Reads the history again with the filter as it is now. Completes with whether what it read is shown:
    // false for a reading a newer one overtook (dropped), or when the model was destroyed meanwhile.
    QCoro::Task<bool> reload();
    // Replaces every row, as a reading does.
    void setInvoices(const QList<InvoiceRecord>& invoices);

    const QList<InvoiceRecord>& invoices() const { return _invoices; }
    const InvoiceRecord& invoice(int row) const { return _invoices.at(row); }
    // What the last reading came to: "共 4 条发票记录", "没有记录", "打印历史不可用", "无法读取打印历史: …".
    QString statusText() const;
    bool failed() const { return !_failure.isEmpty(); }

    // The outcome's colour for failed jobs and jobs whose end is unknown (the page's palette).
    void setOutcomeColors(const QColor& failed, const QColor& unknown);

    // "2024-05-20 14:11", local time: the time column's text; with seconds in its tooltip.
    static QString shownTime(const QDateTime& utc);
    // An invoice number for people: a classic invoice's code and number apart.
    static QString numberText(const InvoiceFile& file);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString _text(const InvoiceRecord& invoice, int column) const;
    QVariant _sortKey(const InvoiceRecord& invoice, int column) const;
    QString _toolTip(const InvoiceRecord& invoice, int column) const;

    HistoryStore* _store;
    QString _filter;
    QList<InvoiceRecord> _invoices;
    QString _failure;
    bool _read = false; // a reading has been shown
    quint64 _generation = 0;
    QColor _failedColor;
    QColor _unknownColor;
};

} // namespace tessavo
