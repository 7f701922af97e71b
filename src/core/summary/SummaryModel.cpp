/*
 * Presents invoices as a table with one row each and a closing totals row. setInvoices() stores
 * the list and computes the sums from it within one model reset, so rows and totals agree. data()
 * checks the index, answers what both kinds of row share, then hands the last row to _totalsData()
 * and the others to _invoiceData(). Amounts stay integers in fen until Money makes them text for
 * display.
 */
#include "summary/SummaryModel.h"

#include "invoices/Money.h"

#include <QFont>

namespace tessavo {

namespace {

using Field = InvoiceFields::Field;

// No value means either that the amount is unknown or that the column holds no money; callers
// treat both alike.
std::optional<qint64> moneyOf(const InvoiceFields& fields, int column) {
    switch (column) {
    case SummaryModel::Amount:
        return fields.amountFen;
    case SummaryModel::Tax:
        return fields.taxFen;
    case SummaryModel::Total:
        return fields.totalFen;
    default:
        return std::nullopt;
    }
}

bool isMoney(int column) {
    return column == SummaryModel::Amount || column == SummaryModel::Tax || column == SummaryModel::Total;
}

QVariant alignment(int column) {
    if (isMoney(column))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (column == SummaryModel::Index)
        return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

SummaryModel::SummaryModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void SummaryModel::setInvoices(const QList<SummaryInvoice>& invoices) {
    // The row count follows from _invoices, so the list and its sums may change only between these
    // two calls; views then drop their old indexes.
    beginResetModel();
    _invoices = invoices;
    _summary = InvoiceSummary(SummaryInvoice::fieldsOf(invoices));
    endResetModel();
}

QString SummaryModel::totalsSentence() const {
    if (_invoices.isEmpty())
        return QStringLiteral("没有发票");
    return QStringLiteral("%1 张发票 · ").arg(_summary.count()) + _summary.planSentence();
}

int SummaryModel::rowCount(const QModelIndex& parent) const {
    // The totals row is there for an empty summary too: "0 张", ¥0.00.
    return parent.isValid() ? 0 : static_cast<int>(_invoices.size()) + 1;
}

int SummaryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SummaryModel::data(const QModelIndex& index, int role) const {
    // Past this check the row and column are in range, which the unguarded _invoices.at() in
    // _invoiceData() relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::TextAlignmentRole)
        return alignment(index.column());
    // With three invoices, rows 0 to 2 are invoices and row 3 is the totals.
    const bool totals = index.row() == _invoices.size();
    if (role == TotalsRowRole)
        return totals;
    return totals ? _totalsData(index.column(), role) : _invoiceData(index.row(), index.column(), role);
}

QVariant SummaryModel::_invoiceData(int row, int column, int role) const {
    const SummaryInvoice& invoice = _invoices.at(row);
    const InvoiceFields& f = invoice.fields;
    if (role == FenRole) {
        // An unknown amount gives an invalid variant, not 0, so it can be told from a real zero.
        const std::optional<qint64> fen = moneyOf(f, column);
        return fen ? QVariant::fromValue(*fen) : QVariant();
    }
    if (role == Qt::ToolTipRole) {
        QStringList lines{invoice.fileName};
        if (!f.code.isEmpty())
            lines.append(InvoiceFields::label(Field::Code) + QStringLiteral("：") + f.code);
        if (const QString disagreement = f.disagreementText(); !disagreement.isEmpty())
            lines.append(disagreement);
        return lines.join(QLatin1Char('\n'));
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case Index:
        return row + 1;
    case Number:
        return f.text(Field::Number);
    case Date:
        return f.text(Field::Date);
    case Kind:
        return f.text(Field::Kind);
    case Seller:
        return f.text(Field::SellerName);
    // The money columns end up here; an unknown amount leaves the cell empty.
    default: {
        const std::optional<qint64> fen = moneyOf(f, column);
        return fen ? Money::display(*fen) : QString();
    }
    }
}

QVariant SummaryModel::_totalsData(int column, int role) const {
    // Any column other than Amount and Tax yields the total, so callers must first make sure that
    // the column holds money.
    const auto sum = [this](int money) {
        switch (money) {
        case Amount:
            return _summary.amountFen();
        case Tax:
            return _summary.taxFen();
        default:
            return _summary.totalFen();
        }
    };
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == FenRole)
        return isMoney(column) ? QVariant::fromValue(sum(column)) : QVariant();
    if (role == Qt::ToolTipRole && column == Total && _summary.unknownTotals() > 0)
        return QStringLiteral("%1 张发票的价税合计未识别，未计入合计").arg(_summary.unknownTotals());
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case Index:
        return QStringLiteral("合计");
    case Number:
        return QStringLiteral("%1 张").arg(_summary.count());
    case Seller:
        return _summary.unknownTotals() > 0 ? QStringLiteral("%1 张未识别金额").arg(_summary.unknownTotals())
                                            : QString();
    case Amount:
    case Tax:
    case Total:
        return Money::display(sum(column));
    default:
        return QString();
    }
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and sections out of range are left to the base class, which numbers rows from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole)
        return alignment(section);
    if (role != Qt::DisplayRole)
        return {};
    return InvoiceSummary::header().value(section);
}

} // namespace tessavo
