#include "home/LogModel.h"

#include "log/LogLine.h"

namespace tessavo {

LogModel::LogModel(std::function<QDateTime()> now, QObject* parent)
    : QAbstractListModel(parent)
    , _now(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }) {}

void LogModel::add(const QString& message) {
    const int row = int(_lines.size());
    beginInsertRows({}, row, row);
    _lines.append(formatLogLine(_now(), message));
    endInsertRows();
}

void LogModel::clear() {
    // A reset, not a removal of every row: a view of 20,000 lines starts again at no cost per line.
    beginResetModel();
    _lines.clear();
    endResetModel();
}

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_lines.size());
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        role != Qt::DisplayRole)
        return {};
    return _lines.at(index.row());
}

} // namespace tessavo
