#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QStringList>

#include <functional>

namespace tessavo {

// The activity log: one row per line, oldest first, each stamped "[HH:mm:ss] " as it is added. Views
// append the rows they are told of and start again on a reset (clear()); the log keeps every line until
// it is cleared.
class LogModel : public QAbstractListModel {
    Q_OBJECT
public:
    // `now` stamps each line; empty: the system clock.
    explicit LogModel(std::function<QDateTime()> now = {}, QObject* parent = nullptr);

    const QStringList& lines() const { return _lines; }
    // A message may hold line breaks: it stays one row.
    void add(const QString& message);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::function<QDateTime()> _now;
    QStringList _lines;
};

} // namespace tessavo
