#pragma once

#include "history/HistoryRecords.h"

#include <QHash>
#include <QStringList>

#include <chrono>

namespace tessavo {

// One connection to the print history's SQLite file. Qt SQL ties a connection to the thread that made it:
// create, use and destroy an object on one thread (HistoryStore gives it a thread of its own). Every
// method blocks on the file and throws HistoryError; none leaves a transaction open behind it.
//
// The file is shared: each write takes the write lock at its start (BEGIN IMMEDIATE) and waits up to
// its busy timeout (busyTimeoutMs unless told) for another window's write to end; the WAL journal lets
// readers go on meanwhile. Commits are synced to the disk (synchronous=FULL), so a recorded batch survives a
// crash of the program or of the system.
class HistoryDatabase {
public:
    // The schema's versions (PRAGMA user_version): 1 the first, 2 adds the invoice number, 3 the invoice
    // fields and the corrections made by hand.
    static constexpr int schemaVersion = 3;
    static constexpr int busyTimeoutMs = 5000;

    // Opens the file, creating it and its folder when missing, and brings its schema up to date, one
    // version per transaction (another window may be doing the same: each step checks the version again
    // under the write lock). A file that is not a history, is damaged, or was written by a newer version
    // of the program is left untouched and fails.
    explicit HistoryDatabase(
        QString path, std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(busyTimeoutMs));
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    const QString& path() const { return _path; }

    qint64 beginRun(const RunStart& start);
    // All the batch's invoices or none. A batch without invoices records nothing.
    void recordBatch(const BatchRecord& batch);

    // SQLite's quick check of the whole file: a damaged file fails with a HistoryError that says so.
    void checkIntegrity();

    // Newest first; a negative limit lists all.
    QList<RunRecord> runs(qsizetype limit);
    QList<InvoiceRecord> invoices(const InvoiceQuery& query);
    // Those of `ids` that exist, newest first.
    QList<InvoiceRecord> invoicesById(const QList<qint64>& ids);

    // For each of `sha256s` that was printed (outcome printed; failures and previews do not count), the
    // last time it was. Any number of keys.
    QHash<QString, QDateTime> lastPrintedBySha256(const QStringList& sha256s);
    // The same by invoice number; empty numbers are never matched.
    QHash<QString, QDateTime> lastPrintedByNumber(const QStringList& numbers);

    // Keeps the fields of the file with this content as corrected by hand (those whose source is Hand),
    // replacing what was kept for it.
    void saveCorrection(const QString& sha256, const InvoiceFields& corrected);
    // The corrections kept for each of `sha256s` that has some.
    QHash<QString, InvoiceFields> corrections(const QStringList& sha256s);

private:
    QHash<QString, QDateTime> lastPrinted(const QString& column, const QStringList& keys);

    QString _path;
    QString _connectionName;
};

} // namespace tessavo
