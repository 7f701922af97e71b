/*
 * Keeps runs, invoices and corrected fields in one SQLite file, over a Qt SQL connection that each
 * object opens under its own name and removes when destroyed. The constructor checks whose file it
 * is, sets the journal and brings the schema up to date, so the other methods can rely on the
 * newest tables. Changes to rows go through a WriteTransaction, reads through run(), and SQL
 * failures come out as HistoryError with the path. A batch must carry the id of a stored run, as
 * beginRun returns it. Lookups by key lists are split into chunks and their results joined in
 * memory.
 */
#include "history/HistoryDatabase.h"

#include "errors/HistoryError.h"
#include "invoices/InvoiceFieldsCodec.h"
#include "invoices/Money.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <span>

namespace tessavo {

namespace {

// Marks the file as ours (PRAGMA application_id): "TSVO".
constexpr qint64 applicationId = 0x5453564F;

// The schema, one list of statements per version. A shipped version never changes: a new column or
// table is a new version, so that every file already out there is brought up to date step by step.
constexpr const char* version1[] = {
    "PRAGMA application_id = 1414747727",
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY,"
    " started_at_ms INTEGER NOT NULL,"
    " mode TEXT NOT NULL,"
    " printer TEXT NOT NULL)",
    "CREATE TABLE invoices ("
    " id INTEGER PRIMARY KEY,"
    " run_id INTEGER NOT NULL REFERENCES runs(id),"
    " recorded_at_ms INTEGER NOT NULL,"
    " outcome TEXT NOT NULL,"
    " printer TEXT NOT NULL,"
    " batch_name TEXT NOT NULL,"
    " file_path TEXT NOT NULL,"
    " sha256 TEXT NOT NULL,"
    " page_width REAL NOT NULL,"
    " page_height REAL NOT NULL)",
    "CREATE INDEX invoices_by_time ON invoices(recorded_at_ms)",
    "CREATE INDEX invoices_by_sha256 ON invoices(sha256)",
    "CREATE INDEX invoices_by_run ON invoices(run_id)",
};
// SQLite adds a NOT NULL column to an existing table only with a default that is not NULL; the
// rows already there take that default.
constexpr const char* version2[] = {
    "ALTER TABLE invoices ADD COLUMN invoice_number TEXT NOT NULL DEFAULT ''",
    "CREATE INDEX invoices_by_number ON invoices(invoice_number)",
};
// Fields as InvoiceFieldsCodec's JSON; "" for invoices recorded before.
constexpr const char* version3[] = {
    "ALTER TABLE invoices ADD COLUMN fields TEXT NOT NULL DEFAULT ''",
    "CREATE TABLE corrections ("
    " sha256 TEXT PRIMARY KEY,"
    " fields TEXT NOT NULL,"
    " corrected_at_ms INTEGER NOT NULL)",
};
constexpr std::span<const char* const> migrations[] = {version1, version2, version3};
// The constructor uses a file's version as the index of the next list: a new file starts with
// version1, a file at version 2 runs only version3. A list added without raising schemaVersion, or
// the reverse, does not compile.
static_assert(std::size(migrations) == HistoryDatabase::schemaVersion);
// version1 writes the same number in decimal inside its SQL text. If the two differed, a file
// created here would be refused the next time it is opened.
static_assert(applicationId == 1414747727);

// SQLite accepts at least 999 parameters in a statement.
constexpr qsizetype keysPerStatement = 500;

// readInvoice takes these columns by position, 0 to 11, so the order here and the indexes there
// must change together. New columns go at the end.
constexpr const char* invoiceColumns = "id, run_id, recorded_at_ms, outcome, printer, batch_name, file_path, "
                                       "sha256, page_width, page_height, invoice_number, fields";

QString causeOf(const QSqlError& error) {
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// SQLITE_CORRUPT and SQLITE_NOTADB, whatever extended code carries them.
bool isDamage(const QSqlError& error) {
    bool ok = false;
    // An extended SQLite code keeps its primary code in the low byte: 267 & 0xff is 11. Text that
    // is not a number leaves `ok` false and counts as no damage.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 || code == 26);
}

HistoryError sqlFailure(const QString& what, const QString& path, const QSqlError& error) {
    return HistoryError(what, path, causeOf(error), isDamage(error));
}

// Qt SQL binds a null QString as NULL; the text columns hold "" for "none".
QString text(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
}

// The second argument stops Qt from opening the connection as a side effect of looking it up; only
// the constructor opens it.
QSqlDatabase connection(const QString& name) {
    return QSqlDatabase::database(name, false);
}

// Prepares, binds and runs one statement; any failure is the HistoryError `what`.
QSqlQuery run(const QString& connectionName, const QString& path, const QString& what, const QString& sql,
              const QVariantList& values = {}) {
    QSqlQuery query(connection(connectionName));
    // The rows are read once from front to back, so the driver need not cache them. It has to be
    // set before the statement is executed.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw sqlFailure(what, path, query.lastError());
    // Values go to the "?" marks by position, so a caller lists them in the order in which the
    // marks stand in the SQL.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw sqlFailure(what, path, query.lastError());
    // The query is handed over standing before its first row: callers must call next() before they
    // read a value.
    return query;
}

// The first column of the first row, or 0 when there is no row. Its message is that of a failed
// opening, as it serves the constructor's checks.
qint64 integerValue(const QString& connectionName, const QString& path, const QString& sql) {
    QSqlQuery query = run(connectionName, path, QStringLiteral("Cannot open the print history"), sql);
    return query.next() ? query.value(0).toLongLong() : 0;
}

HistoryError newerVersion(qint64 version, const QString& path) {
    return HistoryError(QStringLiteral("The print history was written by a newer version of the program "
                                       "(schema %1; this version knows up to %2)")
                            .arg(version)
                            .arg(HistoryDatabase::schemaVersion),
                        path);
}

// Holds the write lock from the start, so that a read inside the transaction can never be outdated by
// another window's write: with a deferred BEGIN, SQLite would refuse the later write at once instead of
// waiting. Rolls back unless committed, also after a failed COMMIT.
class WriteTransaction {
public:
    // Waits for the lock as long as the connection's busy timeout allows. If BEGIN fails, the
    // exception leaves the constructor, so the destructor does not run and nothing is rolled back.
    WriteTransaction(QString connectionName, QString path, QString what)
        : _connectionName(std::move(connectionName))
        , _path(std::move(path))
        , _what(std::move(what)) {
        run(_connectionName, _path, _what, QStringLiteral("BEGIN IMMEDIATE"));
    }
    // Executes directly and ignores the result instead of calling run(): this may happen while
    // another exception is on its way, and a second one thrown from here would end the program.
    ~WriteTransaction() {
        if (!_committed)
            QSqlQuery(connection(_connectionName)).exec(QStringLiteral("ROLLBACK"));
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit() {
        run(_connectionName, _path, _what, QStringLiteral("COMMIT"));
        _committed = true;
    }

private:
    QString _connectionName;
    QString _path;
    QString _what;
    bool _committed = false;
};

// Times are stored as milliseconds since the epoch, which do not depend on a time zone, and are
// handed out in UTC.
QDateTime utcFromMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The query must stand on a row selected with invoiceColumns. An outcome word that is not known
// throws, so a single such row fails the whole read instead of being left out or shown with a
// wrong outcome.
InvoiceRecord readInvoice(const QSqlQuery& query, const QString& path) {
    const QString outcomeWord = query.value(3).toString();
    const std::optional<InvoiceOutcome> outcome = invoiceOutcomeFromKeyword(outcomeWord);
    if (!outcome)
        throw HistoryError(QStringLiteral("The print history holds an unknown outcome '%1'").arg(outcomeWord),
                           path);
    InvoiceRecord record;
    record.id = query.value(0).toLongLong();
    record.runId = query.value(1).toLongLong();
    record.recordedAt = utcFromMs(query.value(2).toLongLong());
    record.outcome = *outcome;
    record.printer = query.value(4).toString();
    record.batchName = query.value(5).toString();
    record.file.filePath = query.value(6).toString();
    record.file.sha256 = query.value(7).toString();
    record.file.pageSizePoints = QSizeF(query.value(8).toDouble(), query.value(9).toDouble());
    record.file.invoiceNumber = query.value(10).toString();
    record.file.fields = InvoiceFieldsCodec::fromBytes(query.value(11).toString().toUtf8());
    return record;
}

// Makes a "contains" pattern in which the typed text stands for itself. The backslash is doubled
// first; done later, it would also double the ones put before "%" and "_". "5%_a" becomes
// "%5\%\_a%". The statement has to name the backslash with ESCAPE, as fieldsMatch does.
QString likePattern(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The fields as stored, or an empty object where the text is not JSON (invoices recorded before fields
// were hold ""): json_extract fails on anything else.
constexpr const char* fieldsJson = "(CASE WHEN json_valid(fields) THEN fields ELSE '{}' END)";

// The key becomes part of the SQL text, not a bound value, so it must be a constant of the program
// and never typed text. A key that the JSON lacks gives NULL, which matches neither LIKE nor "=".
QString fieldValue(const char* key) {
    return QStringLiteral("json_extract(%1, '$.values.%2')")
        .arg(QLatin1String(fieldsJson), QLatin1String(key));
}

// A date as people type it, for the whole date: 2024-05-20, 2024/5/20, 2024.5.20, 20240520, 2024年5月20日.
QDate typedDate(const QString& filter) {
    // Only the shape is tested here: "2024-13-40" matches and gives an invalid QDate, so the
    // caller has to check isValid(). "20240520" has no separators and is left to the second
    // pattern.
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?$"));
    static const QRegularExpression joined(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    QRegularExpressionMatch match = separated.match(filter);
    if (!match.hasMatch())
        match = joined.match(filter);
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

// An amount as people type it: "2000", "2,000.00", "¥2,000.00", "2000元".
std::optional<qint64> typedAmount(QString filter) {
    // Each alternative is anchored on its own, so one remove() takes off both a sign in front and
    // a 元 behind.
    static const QRegularExpression currency(QStringLiteral("^[¥￥]\\s*|\\s*元$"));
    filter.remove(currency);
    return Money::parseYuan(filter);
}

// The condition of a filter on the file, the number it was known by and the fields; binds its values.
QString fieldsMatch(const QString& filter, QVariantList& values) {
    // Every condition added appends exactly one value at the same time, because the marks are
    // bound by position. Eight LIKE conditions are always there; a filter that reads as a date or
    // an amount adds exact ones. "2024/5/20" is so also looked for as "2024-05-20", which LIKE
    // alone would miss. The parentheses keep the OR list together if another condition is joined
    // to it.
    QStringList found{QStringLiteral("file_path"), QStringLiteral("invoice_number")};
    for (const char* key : {"number", "code", "sellerName", "kind", "date", "total"})
        found.append(fieldValue(key));
    const QString pattern = likePattern(filter);
    QStringList conditions;
    for (const QString& value : found) {
        conditions.append(value + QStringLiteral(" LIKE ? ESCAPE '\\'"));
        values.append(pattern);
    }
    if (const QDate date = typedDate(filter); date.isValid()) {
        conditions.append(fieldValue("date") + QStringLiteral(" = ?"));
        values.append(date.toString(QStringLiteral("yyyy-MM-dd")));
    }
    // The amount is bound as text in the form that Money::plain writes, so it equals only a stored
    // value spelled that way. "2000" and "2000元" bind the same text.
    if (const std::optional<qint64> fen = typedAmount(filter)) {
        for (const char* key : {"total", "amount"}) {
            conditions.append(fieldValue(key) + QStringLiteral(" = ?"));
            values.append(Money::plain(*fen));
        }
    }
    return QLatin1Char('(') + conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// A count of 3 gives "?,?,?". Callers loop over chunks of their keys, so an empty key list runs no
// statement and a count of 0 does not occur.
QString placeholders(qsizetype count) {
    QStringList marks(count, QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

// Qt keeps connections by name for the whole process, and adding a name again replaces the
// connection that had it. The shared counter keeps two objects apart even on the same file.
// Relaxed order is enough, since only the uniqueness of the number matters.
QString newConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tessavo-history-%1").arg(counter.fetchAndAddRelaxed(1));
}

void removeConnection(const QString& name) {
    {
        // The handle must be gone before removeDatabase, or Qt warns that the connection is still
        // in use; hence the inner block. Queries on the connection have to be gone by then too.
        QSqlDatabase db = connection(name);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// Opens or creates the file and leaves it at schemaVersion, or throws. `busyTimeout` is how long a
// statement waits for a lock that another connection holds before it fails.
HistoryDatabase::HistoryDatabase(QString path, std::chrono::milliseconds busyTimeout)
    : _path(std::move(path))
    , _connectionName(newConnectionName()) {
    const QString opening = QStringLiteral("Cannot open the print history");
    if (_path.isEmpty())
        throw HistoryError(QStringLiteral("The system gives no folder for the print history"), _path);
    // SQLite creates a missing file but not a missing folder. mkpath also succeeds when the folder
    // is already there.
    if (!QDir().mkpath(QFileInfo(_path).absolutePath()))
        throw HistoryError(QStringLiteral("Cannot create the folder of the print history"), _path);
    try {
        {
            // The handle lives in this block only. Later code fetches the connection by name, so
            // none is left over when removeConnection runs.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
            if (!db.isValid())
                throw HistoryError(opening, _path, QStringLiteral("Qt's SQLite driver (QSQLITE) is missing"));
            db.setDatabaseName(_path);
            // Connect options count only when they are set before open().
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout.count()));
            if (!db.open())
                throw sqlFailure(opening, _path, db.lastError());
        }

        // Looked at before anything is written: a file that is not ours stays as it was.
        qint64 version = integerValue(_connectionName, _path, QStringLiteral("PRAGMA user_version"));
        const qint64 application =
            integerValue(_connectionName, _path, QStringLiteral("PRAGMA application_id"));
        const qint64 objects =
            integerValue(_connectionName, _path, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        // A new or empty file has 0 for all three numbers and is taken as ours to fill. Another
        // program's database has a version or at least one table. In a file of ours, version1
        // wrote the application id in the same transaction as the version number, so one is not
        // there without the other.
        if (application != applicationId && (version != 0 || objects != 0))
            throw HistoryError(QStringLiteral("The file is not a print history of this program"), _path);
        if (version > schemaVersion)
            throw newerVersion(version, _path);

        // WAL lets one window read while another writes. Where the file system cannot share the memory
        // index it needs, SQLite stays in its rollback journal, which is slower but as safe.
        run(_connectionName, _path, opening, QStringLiteral("PRAGMA journal_mode = WAL"));
        // In WAL mode, FULL syncs the log at every commit, so a recorded batch outlasts a power
        // failure; with NORMAL the last commits could be lost.
        run(_connectionName, _path, opening, QStringLiteral("PRAGMA synchronous = FULL"));
        // SQLite leaves foreign keys unchecked by default on each new connection and ignores this
        // setting inside a transaction, so it is made here, before the first one begins. It makes
        // an invoice with an unknown run_id fail.
        run(_connectionName, _path, opening, QStringLiteral("PRAGMA foreign_keys = ON"));

        // One transaction per version: a failure at version 3 leaves a complete file at version 2,
        // and the next opening goes on from there.
        while (version < schemaVersion) {
            const QString upgrading =
                QStringLiteral("Cannot upgrade the print history to version %1").arg(version + 1);
            WriteTransaction transaction(_connectionName, _path, upgrading);
            // Another window may have upgraded the file since it was looked at.
            version = integerValue(_connectionName, _path, QStringLiteral("PRAGMA user_version"));
            if (version > schemaVersion)
                throw newerVersion(version, _path);
            // Leaves the transaction uncommitted; its destructor rolls back, which undoes nothing
            // and releases the lock.
            if (version == schemaVersion)
                break;
            // Uses the version just read under the lock. If another window went from 1 to 2 in the
            // meantime, this pass runs version3 instead of adding version 2's column a second
            // time.
            for (const char* statement : migrations[version])
                run(_connectionName, _path, upgrading, QString::fromLatin1(statement));
            run(_connectionName, _path, upgrading,
                QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
            transaction.commit();
            ++version;
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the connection is
        // removed here before the exception goes on.
        removeConnection(_connectionName);
        throw;
    }
}

HistoryDatabase::~HistoryDatabase() {
    removeConnection(_connectionName);
}

// Stores the run in a transaction of its own and returns the id SQLite gave it. The run is thus in
// the file before any of its batches, and stays there even if no batch follows.
qint64 HistoryDatabase::beginRun(const RunStart& start) {
    const QString what = QStringLiteral("Cannot record the start of a run");
    WriteTransaction transaction(_connectionName, _path, what);
    const QSqlQuery query =
        run(_connectionName, _path, what,
            QStringLiteral("INSERT INTO runs (started_at_ms, mode, printer) VALUES (?, ?, ?)"),
            {start.startedAt.toMSecsSinceEpoch(), keyword(start.mode), text(start.printer)});
    const qint64 id = query.lastInsertId().toLongLong();
    transaction.commit();
    return id;
}

// Records all invoices of the batch or none: a failure at the third row also takes back the first
// two. An empty batch returns before the write lock is taken.
void HistoryDatabase::recordBatch(const BatchRecord& batch) {
    if (batch.invoices.isEmpty())
        return;
    const QString what = QStringLiteral("Cannot record batch %1").arg(batch.batchName);
    WriteTransaction transaction(_connectionName, _path, what);
    // Prepared once and executed for each invoice. After an exec(), addBindValue starts again at
    // the first mark, so the eleven calls in the loop must keep the order of the column list.
    QSqlQuery insert(connection(_connectionName));
    if (!insert.prepare(QStringLiteral("INSERT INTO invoices (run_id, recorded_at_ms, outcome, printer, "
                                       "batch_name, file_path, sha256, page_width, page_height, "
                                       "invoice_number, fields) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        throw sqlFailure(what, _path, insert.lastError());
    const qint64 recordedAt = batch.recordedAt.toMSecsSinceEpoch();
    for (const InvoiceFile& invoice : batch.invoices) {
        insert.addBindValue(batch.runId);
        insert.addBindValue(recordedAt);
        insert.addBindValue(keyword(batch.outcome));
        insert.addBindValue(text(batch.printer));
        insert.addBindValue(text(batch.batchName));
        insert.addBindValue(text(invoice.filePath));
        insert.addBindValue(text(invoice.sha256));
        insert.addBindValue(invoice.pageSizePoints.width());
        insert.addBindValue(invoice.pageSizePoints.height());
        insert.addBindValue(text(invoice.invoiceNumber));
        insert.addBindValue(QString::fromUtf8(InvoiceFieldsCodec::toBytes(invoice.fields)));
        if (!insert.exec())
            throw sqlFailure(what, _path, insert.lastError());
    }
    // Resets the statement, so that it is no longer active when COMMIT runs.
    insert.finish();
    transaction.commit();
}

// quick_check gives the single row "ok" or a list of problems, of which the first goes into the
// error. No row at all counts as damage too. It does not compare the indexes with their tables,
// which makes it faster than integrity_check.
void HistoryDatabase::checkIntegrity() {
    const QString checking = QStringLiteral("Cannot check the print history");
    QSqlQuery query = run(_connectionName, _path, checking, QStringLiteral("PRAGMA quick_check"));
    const QString result = query.next() ? query.value(0).toString() : QString();
    if (result != QLatin1String("ok"))
        throw HistoryError(QStringLiteral("The print history is damaged"), _path, result, true);
}

// The newest run comes first, and the higher id decides between runs started in the same
// millisecond. An unknown mode word fails the whole read, as an unknown outcome does in
// readInvoice.
QList<RunRecord> HistoryDatabase::runs(qsizetype limit) {
    const QString what = QStringLiteral("Cannot read the print history");
    QSqlQuery query = run(_connectionName, _path, what,
                          QStringLiteral("SELECT id, started_at_ms, mode, printer FROM runs "
                                         "ORDER BY started_at_ms DESC, id DESC LIMIT ?"),
                          {qint64(limit)});
    QList<RunRecord> records;
    while (query.next()) {
        const QString modeWord = query.value(2).toString();
        const std::optional<RunMode> mode = runModeFromKeyword(modeWord);
        if (!mode)
            throw HistoryError(
                QStringLiteral("The print history holds an unknown run mode '%1'").arg(modeWord), _path);
        records.append({query.value(0).toLongLong(), utcFromMs(query.value(1).toLongLong()), *mode,
                        query.value(3).toString()});
    }
    return records;
}

// The filter's values are added before the limit, because WHERE stands before LIMIT in the
// statement and binding goes by position. Without a filter, the newest invoices up to the limit
// are returned.
QList<InvoiceRecord> HistoryDatabase::invoices(const InvoiceQuery& request) {
    QString sql =
        QStringLiteral("SELECT ") + QLatin1String(invoiceColumns) + QStringLiteral(" FROM invoices");
    QVariantList values;
    if (!request.filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + fieldsMatch(request.filter, values);
    sql += QStringLiteral(" ORDER BY recorded_at_ms DESC, id DESC LIMIT ?");
    values << qint64(request.limit);
    QSqlQuery query =
        run(_connectionName, _path, QStringLiteral("Cannot read the print history"), sql, values);
    QList<InvoiceRecord> records;
    while (query.next())
        records.append(readInvoice(query, _path));
    return records;
}

// Ids that are not in the table are missing from the result without an error. 1200 ids make three
// statements, of 500, 500 and 200.
QList<InvoiceRecord> HistoryDatabase::invoicesById(const QList<qint64>& ids) {
    QList<InvoiceRecord> records;
    for (qsizetype start = 0; start < ids.size(); start += keysPerStatement) {
        const QList<qint64> chunk = ids.mid(start, keysPerStatement);
        QVariantList values;
        for (const qint64 id : chunk)
            values.append(id);
        QSqlQuery query = run(_connectionName, _path, QStringLiteral("Cannot read the print history"),
                              QStringLiteral("SELECT ") + QLatin1String(invoiceColumns) +
                                  QStringLiteral(" FROM invoices WHERE id IN (") +
                                  placeholders(chunk.size()) + QLatin1Char(')'),
                              values);
        while (query.next())
            records.append(readInvoice(query, _path));
    }
    // Each statement returns its rows in no set order, so the order of invoices() is made here,
    // over all chunks together.
    std::sort(records.begin(), records.end(), [](const InvoiceRecord& a, const InvoiceRecord& b) {
        return a.recordedAt != b.recordedAt ? a.recordedAt > b.recordedAt : a.id > b.id;
    });
    // IN gives a row once even if its id is repeated within a chunk, but an id in two chunks
    // arrives twice. std::unique removes neighbours only; the sort has put equal ids side by side.
    records.erase(std::unique(records.begin(), records.end(),
                              [](const InvoiceRecord& a, const InvoiceRecord& b) { return a.id == b.id; }),
                  records.end());
    return records;
}

// sha256 is the table's primary key, so a second correction for the same key replaces the first.
// The invoice rows keep the fields they were recorded with; corrections() hands out the corrected
// ones separately.
void HistoryDatabase::saveCorrection(const QString& sha256, const InvoiceFields& corrected) {
    const QString what = QStringLiteral("Cannot keep the correction");
    WriteTransaction transaction(_connectionName, _path, what);
    run(_connectionName, _path, what,
        QStringLiteral("INSERT OR REPLACE INTO corrections (sha256, fields, corrected_at_ms) VALUES (?, ?, ?)"),
        {text(sha256), QString::fromUtf8(InvoiceFieldsCodec::toBytes(corrected)),
         QDateTime::currentMSecsSinceEpoch()});
    transaction.commit();
}

QHash<QString, InvoiceFields> HistoryDatabase::corrections(const QStringList& sha256s) {
    QHash<QString, InvoiceFields> found;
    // The set drops repeated keys. Its order is arbitrary, which does not matter because the
    // result is a hash. Keys without a correction are absent from it.
    const QStringList wanted(QSet<QString>(sha256s.cbegin(), sha256s.cend()).values());
    for (qsizetype start = 0; start < wanted.size(); start += keysPerStatement) {
        const QStringList chunk = wanted.mid(start, keysPerStatement);
        QVariantList values;
        for (const QString& key : chunk)
            values.append(key);
        QSqlQuery query = run(_connectionName, _path, QStringLiteral("Cannot read the print history"),
                              QStringLiteral("SELECT sha256, fields FROM corrections WHERE sha256 IN (%1)")
                                  .arg(placeholders(chunk.size())),
                              values);
        while (query.next())
            found.insert(query.value(0).toString(),
                         InvoiceFieldsCodec::fromBytes(query.value(1).toString().toUtf8()));
    }
    return found;
}

QHash<QString, QDateTime> HistoryDatabase::lastPrintedBySha256(const QStringList& sha256s) {
    return lastPrinted(QStringLiteral("sha256"), sha256s);
}

QHash<QString, QDateTime> HistoryDatabase::lastPrintedByNumber(const QStringList& numbers) {
    return lastPrinted(QStringLiteral("invoice_number"), numbers);
}

// `column` goes into the SQL text, since a column name cannot be bound; it must be a constant, as
// the two callers pass. Keys never recorded as printed are absent from the result.
QHash<QString, QDateTime> HistoryDatabase::lastPrinted(const QString& column, const QStringList& keys) {
    QStringList wanted;
    QSet<QString> seen;
    for (const QString& key : keys) {
        // An empty key is what invoices without such a value have in common, so looking it up
        // would tie unrelated ones together. The keys "A", "", "A", "B" leave "A" and "B".
        if (!key.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            wanted.append(key);
        }
    }
    QHash<QString, QDateTime> found;
    for (qsizetype start = 0; start < wanted.size(); start += keysPerStatement) {
        const QStringList chunk = wanted.mid(start, keysPerStatement);
        // The outcome comes first because its mark stands before the IN list. A full chunk so
        // binds 501 values, still within SQLite's limit.
        QVariantList values{keyword(InvoiceOutcome::Printed)};
        for (const QString& key : chunk)
            values.append(key);
        // Grouping gives one row per key with its latest time. Since the keys are unique, each
        // lies in one chunk only, and no insert below can overwrite a later time from another
        // chunk.
        QSqlQuery query = run(_connectionName, _path, QStringLiteral("Cannot read the print history"),
                              QStringLiteral("SELECT %1, MAX(recorded_at_ms) FROM invoices "
                                             "WHERE outcome = ? AND %1 IN (%2) GROUP BY %1")
                                  .arg(column, placeholders(chunk.size())),
                              values);
        while (query.next())
            found.insert(query.value(0).toString(), utcFromMs(query.value(1).toLongLong()));
    }
    return found;
}

} // namespace tessavo
