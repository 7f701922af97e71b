#pragma once

#include "protocol/AppError.h"

namespace tessavo {

// The print history could not be opened, read or written: a damaged or foreign file, a file written by a
// newer version, a lock held too long by another window, a folder without write access, a full disk.
// The text says what failed, names the database file and gives the database's own message.
class HistoryError : public AppErrorBase<HistoryError> {
public:
    // `damaged`: the database found its file malformed (or not a database at all); only moving the file
    // aside and starting a new one lets the history work again.
    HistoryError(QString description, QString path, QString cause = {}, bool damaged = false)
        : _description(std::move(description))
        , _path(std::move(path))
        , _cause(std::move(cause))
        , _damaged(damaged) {}

    const QString& path() const { return _path; }
    bool isDamaged() const { return _damaged; }
    QString text() const override {
        QString t = QStringLiteral("HistoryException: %1, path = '%2'").arg(_description, _path);
        if (!_cause.isEmpty())
            t += QStringLiteral(" (%1)").arg(_cause);
        return t;
    }

private:
    QString _description;
    QString _path;
    QString _cause;
    bool _damaged = false;
};

} // namespace tessavo
