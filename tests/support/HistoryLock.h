#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace tessavo::testing {

// Another program holding the history's write lock: a connection of its own in a write transaction.
class HistoryLock {
public:
    explicit HistoryLock(const QString& path)
        : _name(QStringLiteral("history-lock")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    ~HistoryLock() {
        release();
        QSqlDatabase::database(_name, false).close();
        QSqlDatabase::removeDatabase(_name);
    }
    HistoryLock(const HistoryLock&) = delete;
    HistoryLock& operator=(const HistoryLock&) = delete;

    // False when the lock could not be taken at once.
    bool take() {
        QSqlQuery query(QSqlDatabase::database(_name, false));
        _held = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
        return _held;
    }
    void release() {
        if (_held)
            QSqlQuery(QSqlDatabase::database(_name, false)).exec(QStringLiteral("ROLLBACK"));
        _held = false;
    }
    bool held() const { return _held; }

private:
    QString _name;
    bool _held = false;
};

} // namespace tessavo::testing
