/*
 * Runs the history database's blocking calls on one dedicated thread and hands their results back
 * as futures. Each call copies its arguments into a task and queues it; the tasks run one at a
 * time in the order queued and share the single connection, which the first of them opens.
 * Exceptions thrown by the work travel through the future to whoever takes its result. CSV exports
 * use the same thread, so calls queued behind one wait until its file is written.
 */
#include "history/HistoryStore.h"

#include "errors/FileSystemError.h"
#include "errors/HistoryError.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryExport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>

#include <type_traits>

namespace tessavo {

namespace {

// Returns the number of records written, the header not counted.
qsizetype writeCsv(const QString& csvPath, const QList<InvoiceRecord>& records) {
    QSaveFile file(csvPath);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(QStringLiteral("Cannot create file"), csvPath, file.errorString());
    const QByteArray bytes = HistoryExport::csv(records);
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failure
    // before that leaves an existing CSV as it was. A short write counts as a failure.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemError(QStringLiteral("Cannot write to file"), csvPath, file.errorString());
    return records.size();
}

} // namespace

HistoryStore::HistoryStore(QString path)
    : HistoryStore(std::move(path), std::chrono::milliseconds(HistoryDatabase::busyTimeoutMs)) {}

HistoryStore::HistoryStore(QString path, std::chrono::milliseconds busyTimeout)
    : _path(std::move(path))
    , _busyTimeout(busyTimeout) {
    // One thread keeps the connection where it was made and the calls in order. Without expiry it
    // also stays the same thread: by default the pool ends an idle one after a while, and the next
    // call would run on a new thread.
    _thread.setMaxThreadCount(1);
    _thread.setExpiryTimeout(-1);
}

HistoryStore::~HistoryStore() {
    // The connection must be closed on the thread that opened it. This task queues behind the
    // calls already made, and waiting lets them finish while the members they use still exist.
    _thread.start([this] { _database.reset(); });
    _thread.waitForDone();
}

QString HistoryStore::defaultPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/history.sqlite");
}

// A promise rather than QtConcurrent::run: waiting on a QtConcurrent future from another thread may run a
// call that has not started yet on that thread, where the connection does not belong.
template <typename Work>
auto HistoryStore::onStoreThread(Work work) {
    using Result = std::invoke_result_t<Work, HistoryDatabase&>;
    // QPromise cannot be copied; the shared pointer keeps it alive until the task has run.
    const auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    _thread.start([this, promise, work = std::move(work)] {
        try {
            // If opening throws, _database stays null and the next call tries again.
            if (!_database)
                _database = std::make_unique<HistoryDatabase>(_path, _busyTimeout);
            if constexpr (std::is_void_v<Result>)
                work(*_database);
            else
                promise->addResult(work(*_database));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QFuture<void> HistoryStore::open() {
    // The work is empty because onStoreThread() opens the database before running it; a failure to
    // open arrives in the future.
    return onStoreThread([](HistoryDatabase&) {});
}

QFuture<void> HistoryStore::checkIntegrity() {
    return onStoreThread([](HistoryDatabase& db) { db.checkIntegrity(); });
}

// Does not go through onStoreThread(), which would first open the very file to be moved and could
// fail on it. Calls queued earlier still use the old file; the next one after this opens _path
// anew.
QFuture<QString> HistoryStore::moveAside() {
    const auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    _thread.start([this, promise] {
        // Closed before the rename: Windows refuses to rename an open file, and elsewhere the
        // connection would go on writing to the moved one.
        _database.reset();
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = _path + QStringLiteral(".damaged-") + stamp;
        // The stamp is exact to the second, so a second move within it gets "-2", the next "-3".
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = _path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
        if (!QFile::rename(_path, aside)) {
            promise->setException(std::make_exception_ptr(
                HistoryError(QStringLiteral("Cannot move the damaged print history aside"), _path)));
        } else {
            // The journal goes with the file it belongs to; SQLite finds it by that name.
            for (const QLatin1StringView suffix : {QLatin1StringView("-wal"), QLatin1StringView("-shm")}) {
                // SQLite normally removes both files when the last connection closes, so they may
                // not be there.
                if (QFileInfo::exists(_path + suffix))
                    QFile::rename(_path + suffix, aside + suffix);
            }
            promise->addResult(aside);
        }
        promise->finish();
    });
    return future;
}

QFuture<qint64> HistoryStore::beginRun(const RunStart& start) {
    // Arguments are captured by value here and in the calls below, since the task may run after
    // the caller's objects are gone.
    return onStoreThread([start](HistoryDatabase& db) { return db.beginRun(start); });
}

QFuture<void> HistoryStore::recordBatch(const BatchRecord& batch) {
    return onStoreThread([batch](HistoryDatabase& db) { db.recordBatch(batch); });
}

QFuture<QList<RunRecord>> HistoryStore::runs(qsizetype limit) {
    return onStoreThread([limit](HistoryDatabase& db) { return db.runs(limit); });
}

QFuture<QList<InvoiceRecord>> HistoryStore::invoices(const InvoiceQuery& query) {
    return onStoreThread([query](HistoryDatabase& db) { return db.invoices(query); });
}

QFuture<QHash<QString, QDateTime>> HistoryStore::printedBefore(const QStringList& sha256s) {
    return onStoreThread([sha256s](HistoryDatabase& db) { return db.lastPrintedBySha256(sha256s); });
}

QFuture<QHash<QString, QDateTime>> HistoryStore::numbersPrintedBefore(const QStringList& numbers) {
    return onStoreThread([numbers](HistoryDatabase& db) { return db.lastPrintedByNumber(numbers); });
}

QFuture<void> HistoryStore::saveCorrection(const QString& sha256, const InvoiceFields& corrected) {
    return onStoreThread([sha256, corrected](HistoryDatabase& db) { db.saveCorrection(sha256, corrected); });
}

QFuture<QHash<QString, InvoiceFields>> HistoryStore::corrections(const QStringList& sha256s) {
    return onStoreThread([sha256s](HistoryDatabase& db) { return db.corrections(sha256s); });
}

QFuture<qsizetype> HistoryStore::exportCsv(const QString& csvPath, const QList<qint64>& invoiceIds) {
    // Ids that no longer exist are neither written nor counted.
    return onStoreThread([csvPath, invoiceIds](HistoryDatabase& db) {
        return writeCsv(csvPath, db.invoicesById(invoiceIds));
    });
}

QFuture<qsizetype> HistoryStore::exportCsv(const QString& csvPath, const InvoiceQuery& query) {
    // The query's limit applies to the export too; its default of -1 writes all matches.
    return onStoreThread(
        [csvPath, query](HistoryDatabase& db) { return writeCsv(csvPath, db.invoices(query)); });
}

} // namespace tessavo
