/*
 * Shows invoice records from the history store as table rows and keeps them current through an
 * asynchronous reading. reload() takes a copy of the filter, waits for the store's future without
 * blocking, then swaps all rows in one model reset, unless a newer reading has begun. The view's
 * requests are then answered from the rows in memory, with separate paths for the shown text, the
 * sort key and the tooltip. A failed reading leaves an empty table and a message that statusText()
 * puts into words.
 */
#include "history/HistoryModel.h"

#include "history/HistoryStore.h"
#include "invoices/Money.h"
#include "log/VisibleText.h"
#include "protocol/AppError.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>

#include <limits>

namespace tessavo {

HistoryModel::HistoryModel(HistoryStore* store, QObject* parent)
    : QAbstractTableModel(parent)
    , _store(store) {}

QString HistoryModel::shownTime(const QDateTime& utc) {
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The fields' number where it was read (or typed), else the number the invoice was known by when fields
// were not kept yet.
QString HistoryModel::numberText(const InvoiceFile& file) {
    // A classic invoice has a code and shows as "code number"; one without a code shows its number
    // alone.
    if (file.fields.has(InvoiceFields::Field::Number)) {
        return file.fields.code.isEmpty() ? file.fields.number
                                          : file.fields.code + QLatin1Char(' ') + file.fields.number;
    }
    // replace() changes the string in place, hence the copy of the record's number.
    QString text = file.invoiceNumber;
    return text.replace(QLatin1Char(':'), QLatin1Char(' '));
}

QCoro::Task<bool> HistoryModel::reload() {
    // Numbers this reading, which also makes any reading still waiting out of date.
    const quint64 generation = ++_generation;
    if (!_store) {
        beginResetModel();
        _invoices.clear();
        _read = true;
        endResetModel();
        co_return true;
    }
    // The model may be destroyed while the coroutine waits. What is needed to find that out, the
    // guard and the generation, lives in the coroutine's own frame.
    QPointer<HistoryModel> guard(this);
    HistoryStore* store = _store;
    // The filter is copied here, so a setFilter() during the wait affects only the next reading.
    const InvoiceQuery query{_filter, shownInvoices};
    QList<InvoiceRecord> invoices;
    QString failure;
    try {
        invoices = co_await store->invoices(query);
    } catch (...) {
        // The failure is kept as text and handled below, so a failed reading passes the same check
        // for being overtaken as a successful one.
        failure = errorText(std::current_exception());
    }
    // The guard must be tested first, since _generation is a member of the model. If reading 1
    // ends after reading 2 began, it finds 2 here and drops its rows, even when reading 2 is still
    // waiting.
    if (!guard || generation != _generation)
        co_return false;
    // After a failure the list is empty, so the old rows go. The message is stored after this call
    // because setInvoices() clears it. Such a reading still completes with true; failed() tells
    // the difference.
    setInvoices(invoices);
    _failure = failure;
    co_return true;
}

void HistoryModel::setInvoices(const QList<InvoiceRecord>& invoices) {
    beginResetModel();
    _invoices = invoices;
    _failure.clear();
    _read = true;
    endResetModel();
}

// The order of the checks matters: a missing store comes before all else, and a failure before the
// empty list it leaves behind, which would otherwise read as "no records". Before the first
// reading the text is empty.
QString HistoryModel::statusText() const {
    if (!_store)
        return QStringLiteral("打印历史不可用");
    if (!_failure.isEmpty())
        return QStringLiteral("无法读取打印历史: ") + _failure;
    if (!_read)
        return {};
    if (_invoices.isEmpty())
        return QStringLiteral("没有记录");
    QString text = QStringLiteral("共 %1 条发票记录").arg(_invoices.size());
    // The query stops at shownInvoices, so a list of that length may have been cut short.
    if (_invoices.size() >= shownInvoices)
        text += QStringLiteral("（只显示最近的 %1 条，可用筛选查找更早的）").arg(shownInvoices);
    return text;
}

void HistoryModel::setOutcomeColors(const QColor& failed, const QColor& unknown) {
    _failedColor = failed;
    _unknownColor = unknown;
    // Without rows there is no last index to name, and nothing to repaint.
    if (!_invoices.isEmpty())
        emit dataChanged(index(0, OutcomeColumn), index(rowCount() - 1, OutcomeColumn), {Qt::ForegroundRole});
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(_invoices.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryModel::_text(const InvoiceRecord& invoice, int column) const {
    const InvoiceFields& fields = invoice.file.fields;
    switch (column) {
    case TimeColumn:
        return shownTime(invoice.recordedAt);
    case OutcomeColumn:
        return shownWords(invoice.outcome);
    case PrinterColumn:
        return invoice.printer;
    case BatchColumn:
        return invoice.batchName;
    case FileColumn:
        return QFileInfo(invoice.file.filePath).fileName();
    case NumberColumn:
        return numberText(invoice.file);
    case KindColumn:
        return visibleText(fields.text(InvoiceFields::Field::Kind));
    case DateColumn:
        return fields.text(InvoiceFields::Field::Date);
    case SellerColumn:
        return visibleText(fields.text(InvoiceFields::Field::SellerName));
    case TotalColumn:
        return fields.totalFen ? Money::display(*fields.totalFen) : QString();
    default:
        return {};
    }
}

QVariant HistoryModel::_sortKey(const InvoiceRecord& invoice, int column) const {
    const InvoiceFields& fields = invoice.file.fields;
    switch (column) {
    // Both numbers are padded to 16 digits so that comparing the strings compares the values:
    // 1716185460000 with id 42 gives "0001716185460000.0000000000000042".
    case TimeColumn:
        // The id breaks ties: the invoices of one batch share their time.
        return QStringLiteral("%1.%2")
            .arg(invoice.recordedAt.toMSecsSinceEpoch(), 16, 10, QLatin1Char('0'))
            .arg(invoice.id, 16, 10, QLatin1Char('0'));
    case NumberColumn: {
        // A classic invoice's 8 digits come before a digital one's 20; its code orders those of one number.
        const QString number = fields.has(InvoiceFields::Field::Number)
                                   ? fields.number
                                   : invoice.file.invoiceNumber.section(QLatin1Char(':'), -1);
        // Padding to 24 puts 16 zeros before an 8-digit number and 4 before a 20-digit one, so the
        // shorter sorts first as text. For a record without a Number field, section(-1) takes what
        // follows the last colon, or the whole text if there is none.
        return number.rightJustified(24, QLatin1Char('0')) + QLatin1Char(' ') + fields.code;
    }
    case DateColumn:
        // Dates sort by Julian day number, 2024-05-20 being 2460451. A missing date takes the
        // lowest qint64, the same type as the others, and so sorts below them; totals do likewise.
        return fields.date.isValid() ? fields.date.toJulianDay() : std::numeric_limits<qint64>::min();
    case TotalColumn:
        return fields.totalFen ? *fields.totalFen : std::numeric_limits<qint64>::min();
    default:
        return _text(invoice, column);
    }
}

QString HistoryModel::_toolTip(const InvoiceRecord& invoice, int column) const {
    switch (column) {
    case TimeColumn:
        return invoice.recordedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FileColumn:
        return invoice.file.filePath;
    case NumberColumn:
    case DateColumn:
    case TotalColumn:
        // Where the invoice's fields disagree, the explanation goes on a line below the cell's
        // text; otherwise the tooltip is the text alone.
        if (const QString disagreement = invoice.file.fields.disagreementText(); !disagreement.isEmpty())
            return _text(invoice, column) + QLatin1Char('\n') + disagreement;
        break;
    default:
        break;
    }
    // The full text of a cell its column may be too narrow for.
    return _text(invoice, column);
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    // Also rejects rows and columns out of range, which at() below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const InvoiceRecord& invoice = _invoices.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return _text(invoice, column);
    case Qt::ToolTipRole: {
        const QString tip = _toolTip(invoice, column);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
        if (column == TotalColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        // Until setOutcomeColors() gives a valid colour, the view's default is used.
        if (column == OutcomeColumn && invoice.outcome == InvoiceOutcome::Failed && _failedColor.isValid())
            return _failedColor;
        if (column == OutcomeColumn && invoice.outcome == InvoiceOutcome::Unknown && _unknownColor.isValid())
            return _unknownColor;
        return {};
    case SortRole:
        return _sortKey(invoice, column);
    // The ids and the path let a caller behind a sorting proxy identify the invoice without
    // mapping its row back.
    case InvoiceIdRole:
        return invoice.id;
    case RunIdRole:
        return invoice.runId;
    case PathRole:
        return invoice.file.filePath;
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers fall to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole && section == TotalColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return QStringLiteral("时间");
    case OutcomeColumn:
        return QStringLiteral("结果");
    case PrinterColumn:
        return QStringLiteral("打印机");
    case BatchColumn:
        return QStringLiteral("批次");
    case FileColumn:
        return QStringLiteral("文件");
    case NumberColumn:
        return InvoiceFields::label(InvoiceFields::Field::Number);
    case KindColumn:
        return InvoiceFields::label(InvoiceFields::Field::Kind);
    case DateColumn:
        return InvoiceFields::label(InvoiceFields::Field::Date);
    case SellerColumn:
        return InvoiceFields::label(InvoiceFields::Field::SellerName);
    // Only TotalColumn gets here, as the range was checked above.
    default:
        return InvoiceFields::label(InvoiceFields::Field::Total);
    }
}

} // namespace tessavo
