#pragma once

#include "history/HistoryRecords.h"

#include <QFuture>
#include <QHash>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <memory>

namespace tessavo {

class HistoryDatabase;

// The print history: runs and the invoices each batch sent, kept in one SQLite file that several
// windows and tessavo-impose share. Every call runs on the store's own thread, one after another in the
// order they were made, and returns at once; await the future with co_await to resume on the calling
// thread. Failures (a damaged file, a lock held too long by another window, a folder without write
// access, a full disk) fail the future with HistoryError, never anything worse: the caller logs the text
// and prints on without history.
//
// The file is opened on the first call, or by open(); a call after a failed opening tries again.
class HistoryStore {
public:
    // Waits for the calls already made, then closes the file.
    explicit HistoryStore(QString path);
    // `busyTimeout`: how long a write waits for another window's to end before it fails (tests shorten it).
    HistoryStore(QString path, std::chrono::milliseconds busyTimeout);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // history.sqlite in the user's data folder (QStandardPaths::AppDataLocation: XDG_DATA_HOME moves it on
    // Linux). Empty when the system gives no such folder. Needs the application's name set first.
    static QString defaultPath();

    const QString& path() const { return _path; }

    // Creates the file or brings its schema up to date, so that a problem shows before the first run.
    QFuture<void> open();

    // Opens the file and checks all of it; a damaged file fails with a HistoryError whose isDamaged() is
    // true.
    QFuture<void> checkIntegrity();
    // Closes the file and renames it, with its journal, to "history.sqlite.damaged-<yyyyMMdd-HHmmss>",
    // kept for whoever wants to look at it; the next call starts a new history. Returns the new name;
    // a file that cannot be renamed is a HistoryError.
    QFuture<QString> moveAside();

    // The new run's id, for its batches.
    QFuture<qint64> beginRun(const RunStart& start);
    // One transaction: a crash or a kill loses at most the batch being recorded, never part of one.
    QFuture<void> recordBatch(const BatchRecord& batch);

    // Newest first; a negative limit lists all.
    QFuture<QList<RunRecord>> runs(qsizetype limit = -1);
    QFuture<QList<InvoiceRecord>> invoices(const InvoiceQuery& query);

    // Which of these contents (SHA-256 of the bytes) were printed before, and when last: a key missing
    // from the answer was never printed. Failed jobs and previews do not count.
    QFuture<QHash<QString, QDateTime>> printedBefore(const QStringList& sha256s);
    // The same for invoice numbers (InvoiceNumber's keys): the same invoice downloaded twice has other bytes.
    QFuture<QHash<QString, QDateTime>> numbersPrintedBefore(const QStringList& numbers);

    // The fields of the file with this content as corrected by hand, kept for the next time it is listed.
    QFuture<void> saveCorrection(const QString& sha256, const InvoiceFields& corrected);
    // The corrections kept for each of these contents that has some.
    QFuture<QHash<QString, InvoiceFields>> corrections(const QStringList& sha256s);

    // Writes the invoices with these ids (those that still exist), or those the query finds, newest first,
    // to a CSV file (HistoryExport::csv), replacing the file only once it is complete. Returns how many
    // were written; a file that cannot be written is a FileSystemError.
    QFuture<qsizetype> exportCsv(const QString& csvPath, const QList<qint64>& invoiceIds);
    QFuture<qsizetype> exportCsv(const QString& csvPath, const InvoiceQuery& query);

private:
    template <typename Work>
    auto onStoreThread(Work work);

    QString _path;
    std::chrono::milliseconds _busyTimeout;
    std::unique_ptr<HistoryDatabase> _database; // made, used and destroyed on _thread only
    QThreadPool _thread; // one thread that never expires: a Qt SQL connection belongs to the thread that
                         // made it
};

} // namespace tessavo
