#include "async/BlockingWait.h"
#include "errors/HistoryError.h"
#include "history/HistoryExport.h"
#include "history/HistoryStore.h"
#include "protocol/AppError.h"
#include "support/TestPdf.h"
#include "support/Unprivileged.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ctime>

#include <unistd.h>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// The CSV export writes local times: the tests' are China's, whatever the machine's, set before any
// time is converted.
[[maybe_unused]] const bool inChinaTime = [] {
    // tzset() makes the C library read TZ again. As the initializer of a namespace variable this
    // runs before main(), and so before a test converts a time.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    return true;
}();

// 06:32:05 UTC is 14:32:05 in China, so at(10) appears as 14:32:15+08:00 in the CSV and as
// 06:32:15Z in a text line.
const QDateTime t0(QDate(2026, 12, 10), QTime(6, 32, 5), Qt::UTC);
const QString digital = QStringLiteral("24312000000012345678");
// A code and a number joined by a colon. The export splits them into two columns, and the
// duplicate lookup compares them as a whole.
const QString classic = QStringLiteral("031001900111:12345678");

QDateTime at(int seconds) {
    return t0.addSecs(seconds);
}

// Stands in for the hash of a file's bytes: the invoices in these tests are paths without files
// behind them. Equal seeds mean equal content.
QString sha(const QString& seed) {
    return QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// An invoice whose content is told by its path, unless `content` names other bytes.
InvoiceFile invoice(const QString& path, const QString& number = {}, QSizeF size = {300, 400},
                    const QString& content = {}) {
    // Two paths with the same `content` get the same hash, which is how printedBefore() makes a
    // second copy of a file. Without `content` each path is content of its own.
    return {path, sha(content.isEmpty() ? path : content), size, number};
}

// The invoice with these fields, in InvoiceFields' order (kind, code, number, date, buyer, buyer's tax
// id, seller, seller's tax id, amount, tax, total); empty ones left unread.
InvoiceFile withFields(InvoiceFile file, const QStringList& values) {
    // The position in the list is the field's enum value, so the order of the strings matters and
    // an unread field needs an empty string to hold its place.
    for (int f = 0; f < values.size(); ++f) {
        // correct() answers false to a value it does not accept. QVERIFY cannot be used in a
        // function that returns a value, so a bad value in the test data ends the program instead.
        if (!values[f].isEmpty() && !file.fields.correct(static_cast<InvoiceFields::Field>(f), values[f]))
            qFatal("not a value of field %d: %s", f, qPrintable(values[f]));
    }
    return file;
}

// Used for failure messages. The ids are put in front because HistoryExport::textLine() leaves
// them out, and a wrong id would otherwise look like no difference.
QString describe(const QList<InvoiceRecord>& records) {
    QStringList lines;
    for (const InvoiceRecord& record : records)
        lines.append(QString::number(record.id) + QLatin1Char('\t') + QString::number(record.runId) +
                     QLatin1Char('\t') + HistoryExport::textLine(record));
    return lines.join(QLatin1Char('\n'));
}

QStringList paths(const QList<InvoiceRecord>& records) {
    QStringList result;
    for (const InvoiceRecord& record : records)
        result.append(record.file.filePath);
    return result;
}

// The text of the error a call ends with; empty when it succeeds.
template <typename T>
QString errorOf(QFuture<T> future) {
    try {
        // Rethrows the exception kept in the future; for a successful call it just waits. The
        // value itself is not fetched, so the template serves QFuture<void> too.
        future.waitForFinished();
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

// A connection of its own to the file, beside the store: another window, another process, or an older
// version of the program.
class RawConnection {
public:
    // Qt keeps connections in one table by name, and adding a name again replaces the earlier
    // connection. The counter gives each object its own name, so several can be open at once.
    explicit RawConnection(const QString& path, int busyTimeoutMs = 5000)
        : _name(QStringLiteral("raw-%1").arg(++_count)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
        db.setDatabaseName(path);
        // Options count when the connection opens, so they are set before open(). SQLite waits
        // this many milliseconds for a lock before it reports that the database is locked.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    ~RawConnection() {
        // The `false` keeps database() from opening the connection again. The handle is a
        // temporary that is gone at the end of the line; removeDatabase() needs that, as a handle
        // still alive would be left with an invalid connection. For the same reason the class
        // keeps the name and not a QSqlDatabase.
        QSqlDatabase::database(_name, false).close();
        QSqlDatabase::removeDatabase(_name);
    }
    // A copy would share the name, and the first of the two to be destroyed would remove the
    // connection under the other.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // The database's message when the statement fails, else empty.
    QString exec(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(_name, false));
        return query.exec(sql) ? QString() : query.lastError().databaseText();
    }
    // The first column of the first row. A failed statement and a result without rows both give an
    // invalid QVariant.
    QVariant value(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(_name, false));
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }

private:
    inline static int _count = 0;
    QString _name;
};

// Whether another connection holds the file's write lock: a write transaction cannot start at once.
bool writeLockedByAnother(const QString& path) {
    // A timeout of 0 makes the probe answer at once instead of waiting for the lock.
    const RawConnection probe(path, 0);
    // BEGIN IMMEDIATE takes the write lock right away. A plain BEGIN would put that off until the
    // first write and succeed even while another connection is writing.
    const QString error = probe.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (error.isEmpty())
        probe.exec(QStringLiteral("ROLLBACK"));
    // The exact message is compared, so a different error counts as not locked and a caller that
    // polls goes on polling.
    return error == QLatin1String("database is locked");
}

// The first version of the schema as the first release wrote it; never to be changed.
const QStringList version1Schema{
    "PRAGMA application_id = 1414747727",
    "CREATE TABLE runs (id INTEGER PRIMARY KEY, started_at_ms INTEGER NOT NULL, mode TEXT NOT NULL,"
    " printer TEXT NOT NULL)",
    "CREATE TABLE invoices (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id),"
    " recorded_at_ms INTEGER NOT NULL, outcome TEXT NOT NULL, printer TEXT NOT NULL, batch_name TEXT NOT "
    "NULL,"
    " file_path TEXT NOT NULL, sha256 TEXT NOT NULL, page_width REAL NOT NULL, page_height REAL NOT NULL)",
    "CREATE INDEX invoices_by_time ON invoices(recorded_at_ms)",
    "CREATE INDEX invoices_by_sha256 ON invoices(sha256)",
    "CREATE INDEX invoices_by_run ON invoices(run_id)",
    "PRAGMA user_version = 1",
};

// Set for the child with the database's path as its value; its presence tells killedDuringARun()
// which of its two roles it has.
constexpr const char* killedChildVariable = "TESSAVO_TEST_HISTORY_KILLED";

// Built from the run's id alone, so the parent can rebuild the very records that the child wrote,
// down to hashes and times.
BatchRecord firstBatch(qint64 run) {
    return {run,      at(10),   InvoiceOutcome::Printed,
            "office", "批次_1", {invoice("/in/b1-1.pdf", digital), invoice("/in/b1-2.pdf", classic)}};
}

// The child of killedDuringARun: records batch 1, then stops inside batch 2's transaction, after its first
// invoice and before its second, and waits there to be killed. A trigger that the test adds to the file
// holds it there: a query that would run for days.
void recordUntilKilled(const QString& path) {
    HistoryStore store(path);
    // The file is new, so this is run 1, the id that the parent expects.
    const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office"}));
    // Waiting here means that batch 1 is committed before the stall is set up; it must survive the
    // kill.
    blockingWait(store.recordBatch(firstBatch(run)));
    {
        // A connection beside the store, closed at the end of this block, before batch 2 starts.
        const RawConnection raw(path);
        // The table holds 1000 rows and the trigger counts four copies of it crossed, 1000^4 or
        // 10^12 combinations. It fires on the insert of b2-2.pdf, when b2-1.pdf is already in the
        // open transaction, and b2-3.pdf is not reached.
        for (const char* sql :
             {"CREATE TABLE spin (n INTEGER)",
              "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1000) "
              "INSERT INTO spin SELECT n FROM c",
              "CREATE TRIGGER stall AFTER INSERT ON invoices WHEN NEW.file_path = '/in/b2-2.pdf' "
              "BEGIN SELECT count(*) FROM spin a, spin b, spin c, spin d; END"}) {
            const QString error = raw.exec(QString::fromLatin1(sql));
            if (!error.isEmpty())
                qFatal("%s: %s", sql, qPrintable(error));
        }
    }
    // Printed before the call, because the call is not expected to return.
    std::fputs("recording batch 2\n", stdout);
    // Standard output into a pipe is buffered in blocks, so without the flush the parent would
    // wait for a line that still sits in this process.
    std::fflush(stdout);
    blockingWait(
        store.recordBatch({run,
                           at(20),
                           InvoiceOutcome::Printed,
                           "office",
                           "批次_2",
                           {invoice("/in/b2-1.pdf"), invoice("/in/b2-2.pdf"), invoice("/in/b2-3.pdf")}}));
    qFatal("batch 2 was recorded although the trigger holds it");
}

} // namespace

// There is no init() and no shared member: a test that needs a history makes its own temporary
// folder and store, so ids start at 1 and can be written into the expected records.
class TestHistoryStore : public QObject {
    Q_OBJECT

private slots:
    void recordsEachBatchOutcome();
    void filters_data();
    void filters();
    void printedBefore_data();
    void printedBefore();
    void printedBeforeManyAtOnce();
    void migratesFromVersion1();
    void fieldsAndCorrectionsSurviveReopening();
    void unusableFiles_data();
    void unusableFiles();
    void readOnlyFolder();
    void waitsForAnotherWriter();
    void lockHeldTooLong();
    void killedDuringARun();
    void exportsCsv();
    void textLines();
    void defaultPathFollowsXdgDataHome();
    void damagedFileMovedAside_data();
    void damagedFileMovedAside();
};

void TestHistoryStore::recordsEachBatchOutcome() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const InvoiceFile first = invoice(QStringLiteral("/in/发票 一.pdf"), digital);
    // The size has more digits than the export shows; it must come back from the database
    // unrounded for the comparison with == to hold.
    const InvoiceFile second =
        invoice(QStringLiteral("/in/inv_002.pdf"), {}, {595.275590551181, 841.8897637795275});
    const InvoiceFile third = invoice(QStringLiteral("/in/inv_003.pdf"), classic);
    const InvoiceFile fourth = invoice(QStringLiteral("/in/inv_004.pdf"));
    const InvoiceFile fifth = invoice(QStringLiteral("/in/inv_005.pdf"));
    QList<InvoiceRecord> expected;
    QList<RunRecord> expectedRuns;
    {
        // The block ends this store before the second one opens the file, as closing and
        // restarting the program would.
        HistoryStore store(path);
        const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office-a3"}));
        blockingWait(store.recordBatch(
            {run, at(10), InvoiceOutcome::Printed, "office-a3", "批次_1", {first, second}}));
        blockingWait(
            store.recordBatch({run, at(20), InvoiceOutcome::Failed, "office-a3", "批次_2", {third}}));
        // A batch without invoices is accepted and leaves no record: the next invoice gets id 4,
        // right after batch 2's id 3.
        blockingWait(store.recordBatch({run, at(25), InvoiceOutcome::Printed, "office-a3", "批次_3", {}}));
        // A second run begins while the first still has a batch to come, so a run's records need
        // not lie next to each other in time.
        const qint64 preview = blockingWait(store.beginRun({at(30), RunMode::Preview, {}}));
        blockingWait(store.recordBatch({preview, at(31), InvoiceOutcome::Preview, {}, "批次_1", {fourth}}));
        blockingWait(
            store.recordBatch({run, at(35), InvoiceOutcome::Unknown, "office-a3", "批次_4", {fifth}}));

        // Newest first; the invoices of one batch share its time, the later recorded first.
        expected = {{5, run, at(35), InvoiceOutcome::Unknown, "office-a3", "批次_4", fifth},
                    {4, preview, at(31), InvoiceOutcome::Preview, {}, "批次_1", fourth},
                    {3, run, at(20), InvoiceOutcome::Failed, "office-a3", "批次_2", third},
                    {2, run, at(10), InvoiceOutcome::Printed, "office-a3", "批次_1", second},
                    {1, run, at(10), InvoiceOutcome::Printed, "office-a3", "批次_1", first}};
        // Runs are ordered by their start, newest first. The preview comes first although the
        // print run recorded the last batch.
        expectedRuns = {{preview, at(30), RunMode::Preview, {}}, {run, at(0), RunMode::Print, "office-a3"}};
        const QList<InvoiceRecord> records = blockingWait(store.invoices({}));
        // Compared with == rather than QCOMPARE, so that the failure message can list the records.
        QVERIFY2(records == expected, qPrintable(describe(records)));
        QVERIFY(blockingWait(store.runs()) == expectedRuns);
    }
    // The next start of the program finds them all.
    HistoryStore reopened(path);
    const QList<InvoiceRecord> records = blockingWait(reopened.invoices({}));
    QVERIFY2(records == expected, qPrintable(describe(records)));
    // The argument limits the number of runs, counted from the newest.
    QVERIFY(blockingWait(reopened.runs(1)) == expectedRuns.mid(0, 1));
    const RawConnection raw(path);
    // The journal mode is kept in the file itself, so a fresh connection reads what the store set.
    // WAL lets others read while one connection writes.
    QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

void TestHistoryStore::filters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("found");

    // A limit of -1 means no limit. The files come in the reverse of the order in which filters()
    // records them, since the newest is first.
    QTest::addRow("no filter") << QString() << -1
                               << QStringList{"/in/50%.pdf", "/in/axb.pdf", "/in/a_b.pdf", "/in/INV_001.pdf",
                                              "/发票/上海示例_餐费.pdf"};
    QTest::addRow("Chinese name") << "餐费" << -1 << QStringList{"/发票/上海示例_餐费.pdf"};
    QTest::addRow("ASCII in any case") << "inv_0" << -1 << QStringList{"/in/INV_001.pdf"};
    // In SQL LIKE an underscore matches any one character, so an unescaped filter would find
    // axb.pdf too.
    QTest::addRow("underscore is no wildcard") << "a_b" << -1 << QStringList{"/in/a_b.pdf"};
    QTest::addRow("percent is no wildcard") << "50%" << -1 << QStringList{"/in/50%.pdf"};
    QTest::addRow("part of a digital number")
        << "000000012345" << -1 << QStringList{"/发票/上海示例_餐费.pdf"};
    QTest::addRow("classic code and number") << "031001900111:1234" << -1 << QStringList{"/in/INV_001.pdf"};
    QTest::addRow("folder") << "/in/" << -1
                            << QStringList{"/in/50%.pdf", "/in/axb.pdf", "/in/a_b.pdf", "/in/INV_001.pdf"};
    QTest::addRow("nothing found") << "zzz" << -1 << QStringList();
    const QStringList both{"/in/INV_001.pdf", "/发票/上海示例_餐费.pdf"};
    QTest::addRow("seller") << "样本餐饮" << -1 << QStringList{"/in/INV_001.pdf"};
    // The words are part of both kinds, 电子发票（普通发票） and 增值税普通发票; the prefix in the next row belongs
    // to one of them.
    QTest::addRow("kind in words, both") << "普通发票" << -1 << both;
    QTest::addRow("kind in words, one") << "增值税" << -1 << QStringList{"/in/INV_001.pdf"};
    // axb.pdf has this number among its fields but none as the number it is known by, so the
    // filter has to search both places.
    QTest::addRow("number read, not known by") << "99999999" << -1 << QStringList{"/in/axb.pdf"};
    QTest::addRow("date as shown, in part") << "2024-05" << -1 << QStringList{"/发票/上海示例_餐费.pdf"};
    // This row and the next two write a date in other forms than the stored 2024-05-20 and
    // 2019-12-10. A plain text search would find none of them; they must be read as dates first.
    QTest::addRow("date typed with slashes") << "2024/5/20" << -1 << QStringList{"/发票/上海示例_餐费.pdf"};
    QTest::addRow("date typed in words") << "2019年12月10日" << -1 << QStringList{"/in/INV_001.pdf"};
    QTest::addRow("date as the QR writes it") << "20191210" << -1 << QStringList{"/in/INV_001.pdf"};
    QTest::addRow("total as shown") << "2000.00" << -1 << QStringList{"/发票/上海示例_餐费.pdf"};
    // The sign and the comma are not in the stored 2000.00, and the decimals are missing here, so
    // this has to be compared as an amount.
    QTest::addRow("total typed as money") << "¥2,000" << -1 << QStringList{"/发票/上海示例_餐费.pdf"};
    // 283.02 is the amount before tax; this invoice's total is 300.00. Amounts other than the
    // total are searched as well.
    QTest::addRow("amount before tax") << "283.02元" << -1 << QStringList{"/in/INV_001.pdf"};
    // The digits 12 occur in the invoice numbers, yet nothing may be found: text written as money
    // is not a search for loose digits.
    QTest::addRow("an amount no invoice has") << "¥12.00" << -1 << QStringList();
    // The limit keeps the newest two of five.
    QTest::addRow("limited") << QString() << 2 << QStringList{"/in/50%.pdf", "/in/axb.pdf"};
    QTest::addRow("limited and filtered") << "/in/" << 1 << QStringList{"/in/50%.pdf"};
}

void TestHistoryStore::filters() {
    QFETCH(QString, filter);
    QFETCH(int, limit);
    QFETCH(QStringList, found);

    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
    const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office"}));
    // The two invoices with the fields a run kept; one more whose number was read but never known by
    // (recorded with fields, but no number it was told apart by).
    const QList<InvoiceFile> files{
        withFields(invoice("/发票/上海示例_餐费.pdf", digital),
                   {"电子发票（普通发票）", "", digital, "2024-05-20", "上海示例科技有限公司", "",
                    "杭州样本服务有限公司", "", "1886.79", "113.21", "2000.00"}),
        withFields(invoice("/in/INV_001.pdf", classic),
                   {"增值税普通发票", "031001900111", "12345678", "2019-12-10", "", "",
                    "北京样本餐饮有限公司", "", "283.02", "16.98", "300.00"}),
        invoice("/in/a_b.pdf"),
        withFields(invoice("/in/axb.pdf"), {"", "", "99999999", "", "", "", "", "", "", "", ""}),
        invoice("/in/50%.pdf")};
    // Each invoice is its own batch, ten seconds after the one before, because the invoices of a
    // batch share one time. The first file gets at(10) and the last, 50%.pdf, at(50), so the
    // newest is 50%.pdf.
    for (int i = 0; i < files.size(); ++i) {
        blockingWait(store.recordBatch({run,
                                        at(10 * (i + 1)),
                                        InvoiceOutcome::Printed,
                                        "office",
                                        QStringLiteral("批次_%1").arg(i + 1),
                                        {files[i]}}));
    }
    QCOMPARE(paths(blockingWait(store.invoices({filter, limit}))), found);
}

void TestHistoryStore::printedBefore_data() {
    // Chooses the lookup: numbersPrintedBefore() for a number, printedBefore() for a content hash.
    QTest::addColumn<bool>("byNumber");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QDateTime>("last"); // invalid: not printed before

    // Content "a" was printed at 10 and at 50 seconds; the later time is the answer.
    QTest::addRow("content printed twice: the last time") << false << sha("a") << at(50);
    QTest::addRow("content printed once") << false << sha("b") << at(10);
    // A failed job, a preview and an unknown end do not count as printed, whether the invoice is
    // looked up by its content or by its number.
    QTest::addRow("content whose job failed") << false << sha("c") << QDateTime();
    QTest::addRow("content only previewed") << false << sha("d") << QDateTime();
    // It may have printed; the user was told to look at the printer's queue.
    QTest::addRow("content whose end is unknown") << false << sha("u") << QDateTime();
    QTest::addRow("content never seen") << false << sha("z") << QDateTime();
    // Found by number at 50 seconds. One of the two copies printed then has the bytes "a2", which
    // a lookup by content "a" does not connect with the first print.
    QTest::addRow("digital number, other bytes the second time") << true << digital << at(50);
    QTest::addRow("classic number") << true << classic << at(10);
    // The last eight digits are the same as in the classic number, but the code differs, so it is
    // another invoice.
    QTest::addRow("classic number under another code") << true << "031001900222:12345678" << QDateTime();
    QTest::addRow("number whose job failed") << true << "24312000000011111111" << QDateTime();
    QTest::addRow("number only previewed") << true << "24312000000022222222" << QDateTime();
    // e.pdf was printed without a number. An empty key must not match it, or each invoice without
    // a number would seem printed before.
    QTest::addRow("no number") << true << QString() << QDateTime();
}

void TestHistoryStore::printedBefore() {
    QFETCH(bool, byNumber);
    QFETCH(QString, key);
    QFETCH(QDateTime, last);

    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
    const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office"}));
    blockingWait(
        store.recordBatch({run,
                           at(10),
                           InvoiceOutcome::Printed,
                           "office",
                           "批次_1",
                           {invoice("/in/a.pdf", digital, {}, "a"), invoice("/in/b.pdf", classic, {}, "b"),
                            invoice("/in/e.pdf", {}, {}, "e")}}));
    blockingWait(store.recordBatch({run,
                                    at(20),
                                    InvoiceOutcome::Failed,
                                    "office",
                                    "批次_2",
                                    {invoice("/in/c.pdf", "24312000000011111111", {}, "c")}}));
    blockingWait(store.recordBatch({run,
                                    at(25),
                                    InvoiceOutcome::Unknown,
                                    "office",
                                    "批次_3",
                                    {invoice("/in/u.pdf", "24312000000033333333", {}, "u")}}));
    // The preview is later than the first print, so a lookup that took the latest record of any
    // outcome would be caught.
    const qint64 preview = blockingWait(store.beginRun({at(30), RunMode::Preview, {}}));
    blockingWait(store.recordBatch({preview,
                                    at(30),
                                    InvoiceOutcome::Preview,
                                    {},
                                    "批次_1",
                                    {invoice("/in/d.pdf", "24312000000022222222", {}, "d")}}));
    // A second run prints the digital invoice twice in one batch: a copy with the same bytes under
    // a new name, and a new download with other bytes.
    const qint64 again = blockingWait(store.beginRun({at(40), RunMode::Print, "office"}));
    blockingWait(store.recordBatch({again,
                                    at(50),
                                    InvoiceOutcome::Printed,
                                    "office",
                                    "批次_1",
                                    {invoice("/in/a (1).pdf", digital, {}, "a"),
                                     invoice("/in/a-downloaded-again.pdf", digital, {}, "a2")}}));

    const QHash<QString, QDateTime> found =
        blockingWait(byNumber ? store.numbersPrintedBefore({key}) : store.printedBefore({key}));
    // The whole hash is compared, so an extra entry fails as well. A key that was not printed must
    // be absent, not present with an invalid time.
    if (last.isValid())
        QCOMPARE(found, (QHash<QString, QDateTime>{{key, last}}));
    else
        QVERIFY(found.isEmpty());
}

// SQLite limits how many values one statement can bind, so a long list of keys must work whatever
// way the store divides it.
void TestHistoryStore::printedBeforeManyAtOnce() {
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
    const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office"}));
    BatchRecord batch{run, at(10), InvoiceOutcome::Printed, "office", "批次_1", {}};
    QStringList keys;
    for (int i = 0; i < 1203; ++i) {
        batch.invoices.append(invoice(QStringLiteral("/in/%1.pdf").arg(i)));
        keys.append(batch.invoices.last().sha256);
    }
    blockingWait(store.recordBatch(batch));
    // 1206 keys are asked for: 1203 printed ones, the first of them once more, and two unknown.
    // The answer has 1203 entries, as a repeated key adds none and unknown ones are left out.
    keys << keys.first() << sha("unknown 1") << sha("unknown 2");

    const QHash<QString, QDateTime> found = blockingWait(store.printedBefore(keys));
    QCOMPARE(found.size(), 1203);
    // Stops at 1203, before the repeated and the unknown keys at the end of the list.
    for (int i = 0; i < 1203; ++i)
        QCOMPARE(found.value(keys[i]), at(10));
}

void TestHistoryStore::migratesFromVersion1() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // The old file is written with plain SQL, so the store's current code has no part in it,
        // and the connection is closed before the store opens the file.
        const RawConnection old(path);
        for (const QString& sql : version1Schema)
            QCOMPARE(old.exec(sql), QString());
        // VALUES without column names follows the order of the columns in version1Schema. Times
        // are milliseconds since the epoch, modes and outcomes lower-case words.
        QCOMPARE(old.exec("INSERT INTO runs VALUES (1, " + QString::number(at(0).toMSecsSinceEpoch()) +
                          ", 'print', 'office')"),
                 QString());
        QCOMPARE(old.exec("INSERT INTO invoices VALUES (1, 1, " +
                          QString::number(at(10).toMSecsSinceEpoch()) +
                          ", 'printed', 'office', '批次_1', '/in/old.pdf', '" + sha("old") + "', 300, 400)"),
                 QString());
        QCOMPARE(
            old.exec("INSERT INTO invoices VALUES (2, 1, " + QString::number(at(20).toMSecsSinceEpoch()) +
                     ", 'failed', 'office', '批次_2', '/in/older.pdf', '" + sha("older") + "', 595, 842)"),
            QString());
    }

    HistoryStore store(path);
    // Reading is the first call on the store here, and the migration has to happen on the way.
    const QList<InvoiceRecord> kept = blockingWait(store.invoices({}));
    // The old rows keep their ids, times and sizes. Version 1 had no column for the invoice
    // number, so the number comes back empty.
    const QList<InvoiceRecord> expected{{2,
                                         1,
                                         at(20),
                                         InvoiceOutcome::Failed,
                                         "office",
                                         "批次_2",
                                         {"/in/older.pdf", sha("older"), {595, 842}, {}}},
                                        {1,
                                         1,
                                         at(10),
                                         InvoiceOutcome::Printed,
                                         "office",
                                         "批次_1",
                                         {"/in/old.pdf", sha("old"), {300, 400}, {}}}};
    QVERIFY2(kept == expected, qPrintable(describe(kept)));
    // A filter looks into fields that older records do not have.
    QCOMPARE(paths(blockingWait(store.invoices({QStringLiteral("older"), -1}))),
             QStringList{"/in/older.pdf"});
    // The page width of old.pdf is 300, but a page size is not an amount, and old records have no
    // amounts to find.
    QCOMPARE(paths(blockingWait(store.invoices({QStringLiteral("¥300"), -1}))), QStringList());

    // The new column is in use.
    blockingWait(store.recordBatch(
        {1, at(30), InvoiceOutcome::Printed, "office", "批次_3", {invoice("/in/new.pdf", digital)}}));
    QCOMPARE(blockingWait(store.numbersPrintedBefore({digital})),
             (QHash<QString, QDateTime>{{digital, at(30)}}));
    // What was printed before the migration still counts as printed, by its content.
    QCOMPARE(blockingWait(store.printedBefore({sha("old")})),
             (QHash<QString, QDateTime>{{sha("old"), at(10)}}));
    const RawConnection raw(path);
    // The file goes from version 1 to 3 and is marked with the new number, so that the next start
    // does not migrate it again.
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 3);
}

// What a run read of each invoice, and what the user corrected by hand, are there after a restart;
// a later correction of the same content replaces the earlier one.
void TestHistoryStore::fieldsAndCorrectionsSurviveReopening() {
    using Field = InvoiceFields::Field;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    InvoiceFile printed = invoice(QStringLiteral("/in/餐费.pdf"), digital);
    // The number an invoice is known by and the number among its fields are separate values, so
    // the test sets both.
    QVERIFY(printed.fields.correct(Field::Number, digital));
    QVERIFY(printed.fields.correct(Field::Total, QStringLiteral("318.00")));
    InvoiceFields corrected;
    QVERIFY(corrected.correct(Field::SellerName, QStringLiteral("北京样本餐饮有限公司")));
    // Keeps the seller and adds a date, so the two corrections differ and the one that was kept
    // can be told.
    InvoiceFields later = corrected;
    QVERIFY(later.correct(Field::Date, QStringLiteral("2024-05-20")));
    {
        HistoryStore store(path);
        const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office"}));
        blockingWait(store.recordBatch({run, at(1), InvoiceOutcome::Printed, "office", "批次_1", {printed}}));
        // A correction belongs to the content's hash, not to a record or a path.
        blockingWait(store.saveCorrection(printed.sha256, corrected));
        blockingWait(store.saveCorrection(printed.sha256, later));
    }
    HistoryStore store(path);
    const QList<InvoiceRecord> records = blockingWait(store.invoices({}));
    QCOMPARE(records.size(), 1);
    // The record still holds what the run read. It has no seller, although the correction has one:
    // corrections are kept beside the records and do not change them.
    QCOMPARE(records[0].file.fields, printed.fields);
    const QHash<QString, InvoiceFields> kept =
        blockingWait(store.corrections({printed.sha256, sha(QStringLiteral("never corrected"))}));
    // A hash without a correction gives no entry, rather than one with empty fields.
    QCOMPARE(kept.keys(), QStringList{printed.sha256});
    QCOMPARE(kept.value(printed.sha256), later);
}

void TestHistoryStore::unusableFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // %1: the database's path

    QTest::addRow("garbage bytes")
        << "garbage"
        << "HistoryException: Cannot open the print history, path = '%1' (file is not a "
           "database)";
    // The numbers 4 and 3 depend on the store's current schema. When that rises, this text, the
    // user_version set in the test and the version check in migratesFromVersion1() must rise with
    // it.
    QTest::addRow("written by a newer version") << "newer"
                                                << "HistoryException: The print history was written by a "
                                                   "newer version of the program (schema 4; this "
                                                   "version knows up to 3), path = '%1'";
    QTest::addRow("another program's database")
        << "foreign"
        << "HistoryException: The file is not a print history of this program, path = '%1'";
    QTest::addRow("a folder in its place")
        << "folder"
        << "HistoryException: Cannot open the print history, path = '%1' (unable to open database file)";
    // The message names the path of the database, not that of the folder which could not be made.
    QTest::addRow("a file in the place of its folder")
        << "file as folder"
        << "HistoryException: Cannot create the folder of the print history, path = '%1'";
}

void TestHistoryStore::unusableFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, text);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("history.sqlite"));
    if (kind == QLatin1String("garbage")) {
        // 24 bytes repeated 300 times make 7200 bytes of text, without the header that SQLite
        // looks for at the start of a file.
        writeFile(path, QByteArray("This is not a database.\n").repeated(300));
    } else if (kind == QLatin1String("newer")) {
        const RawConnection newer(path);
        // The same application id as in version1Schema. Without it the file would count as another
        // program's, and the version check would not be reached.
        QCOMPARE(newer.exec("PRAGMA application_id = 1414747727"), QString());
        QCOMPARE(newer.exec("CREATE TABLE runs (id INTEGER PRIMARY KEY, future TEXT)"), QString());
        QCOMPARE(newer.exec("PRAGMA user_version = 4"), QString());
    } else if (kind == QLatin1String("foreign")) {
        // A valid database with a table but no application id: it opens without an error and has
        // to be refused for what it holds.
        const RawConnection foreign(path);
        QCOMPARE(foreign.exec("CREATE TABLE notes (text TEXT)"), QString());
        QCOMPARE(foreign.exec("INSERT INTO notes VALUES ('keep me')"), QString());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // "data" is a plain file, so a folder of that name cannot be made for the database.
        writeFile(dir.filePath(QStringLiteral("data")), "a file");
        path = dir.filePath(QStringLiteral("data/history.sqlite"));
    }
    const QByteArray before = readFile(path);

    HistoryStore store(path);
    // The constructor reports nothing; a file that cannot be used shows up in the future of the
    // first call that needs it.
    QCOMPARE(errorOf(store.open()), text.arg(path));
    // Every later call tries again and fails the same way; the file is left as it was.
    QCOMPARE(errorOf(store.beginRun({at(0), RunMode::Print, "office"})), text.arg(path));
    // A refused file may be someone else's data, so not a byte of it may change.
    QCOMPARE(readFile(path), before);
}

void TestHistoryStore::readOnlyFolder() {
    // Permission bits do not stop root, so under root the folder would stay writable. The test
    // then runs itself again as an ordinary user and ends here.
    if (::geteuid() == 0) {
        runUnprivileged(QStringLiteral("readOnlyFolder"));
        return;
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString existing = folder + QStringLiteral("/history.sqlite");
    {
        // The store goes out of scope before the bytes are read, so the connection is closed and
        // what it recorded is in the main file.
        HistoryStore store(existing);
        const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office"}));
        blockingWait(store.recordBatch(firstBatch(run)));
    }
    const QByteArray before = readFile(existing);
    // Without write permission on the folder, files in it can be read but none can be added.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // The guard is declared after `dir` and so runs before its destructor, which could not delete
    // the files in a read-only folder. It also runs when a check fails and the function returns
    // early.
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    // The history exists, but the journal and index beside it cannot be made.
    HistoryStore store(existing);
    // The batch is the first call on this store, so it opens the file first. The error is
    // therefore about opening and does not name the batch.
    QCOMPARE(
        errorOf(store.recordBatch(firstBatch(1))),
        QStringLiteral("HistoryException: Cannot open the print history, path = '%1' (attempt to write a "
                       "readonly database)")
            .arg(existing));
    QCOMPARE(readFile(existing), before);

    // No history yet, and none can be made.
    const QString fresh = folder + QStringLiteral("/new.sqlite");
    HistoryStore freshStore(fresh);
    QCOMPARE(errorOf(freshStore.open()),
             QStringLiteral(
                 "HistoryException: Cannot open the print history, path = '%1' (unable to open database "
                 "file)")
                 .arg(fresh));
    // A failed attempt must not leave an empty file behind.
    QVERIFY(!QFileInfo::exists(fresh));
}

void TestHistoryStore::waitsForAnotherWriter() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    HistoryStore store(path);
    const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office"}));

    // Another window is in the middle of its own write when this one records a batch. Whether the store's
    // thread reaches the lock before it is released or just after, both writes must land.
    const RawConnection other(path);
    // Takes the write lock before the store is asked to write.
    QCOMPARE(other.exec("BEGIN IMMEDIATE"), QString());
    QCOMPARE(
        other.exec("INSERT INTO runs (started_at_ms, mode, printer) VALUES (0, 'print', 'other window')"),
        QString());
    // Not waited for yet: the lock is released by this same thread on the next line, so waiting
    // here would last until the store's timeout.
    const QFuture<void> recording = store.recordBatch(firstBatch(run));
    QCOMPARE(other.exec("COMMIT"), QString());
    // A short wait for the lock is not an error; the store's busy timeout has to cover it.
    QCOMPARE(errorOf(recording), QString());

    // Two invoices from the batch; below, two runs, one of the store and one of the other
    // connection. Neither write was lost.
    QCOMPARE(blockingWait(store.invoices({})).size(), 2);
    QCOMPARE(blockingWait(store.runs()).size(), 2);
}

void TestHistoryStore::lockHeldTooLong() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    HistoryStore store(path);
    const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office"}));

    // Held until the store has given up: its write waits out its busy timeout, then fails.
    const RawConnection other(path);
    QCOMPARE(other.exec("BEGIN IMMEDIATE"), QString());
    // The call returns only after the store's whole busy timeout, so this test is slow by nature.
    // The message names the batch that was not recorded.
    QCOMPARE(errorOf(store.recordBatch(firstBatch(run))),
             QStringLiteral("HistoryException: Cannot record batch 批次_1, path = '%1' (database is locked)")
                 .arg(path));
    // Releases the lock, so that the store can write again.
    QCOMPARE(other.exec("ROLLBACK"), QString());

    // Nothing of it was kept, and the store goes on.
    QVERIFY(blockingWait(store.invoices({})).isEmpty());
    // The same store and the same batch: the failed attempt left neither an open transaction nor
    // half a batch, so the count is 2.
    blockingWait(store.recordBatch(firstBatch(run)));
    QCOMPARE(blockingWait(store.invoices({})).size(), 2);
}

void TestHistoryStore::killedDuringARun() {
    // The parent and the child run this same function; the variable decides which half.
    const QString childPath = qEnvironmentVariable(killedChildVariable);
    if (!childPath.isEmpty()) {
        // Ends by the parent's kill, or by qFatal if something goes wrong.
        recordUntilKilled(childPath);
        return;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    QProcess child;
    // The child gets the whole environment and one variable more, since it needs what this process
    // needed to start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(killedChildVariable), path);
    child.setProcessEnvironment(env);
    // The argument limits the child to this one test function.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("killedDuringARun")});
    QVERIFY(child.waitForStarted());
    QByteArray output;
    // The condition collects the output, as the line may arrive in pieces. It also ends when the
    // child has stopped, so an early failure does not use up the whole minute.
    QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains("recording batch 2") ||
                                 child.state() == QProcess::NotRunning,
                             60000);
    // Tells the two ways out of the wait apart, and shows the child's error output if it stopped
    // early.
    QVERIFY2(output.contains("recording batch 2"), (output + child.readAllStandardError()).constData());
    // The child holds the write lock once it is inside batch 2's transaction, and never lets it go.
    QTRY_VERIFY_WITH_TIMEOUT(writeLockedByAnother(path), 60000);
    // On Unix this is SIGKILL: no destructor and no rollback run in the child, so the next
    // connection finds the file as a crash would leave it.
    child.kill();
    // The system releases the child's locks when the process ends, so the store is opened after
    // that.
    QVERIFY(child.waitForFinished(60000));

    HistoryStore store(path);
    const QList<InvoiceRecord> records = blockingWait(store.invoices({}));
    // Batch 1 is complete. Of batch 2 nothing is left, not even b2-1.pdf, whose insert had
    // finished: the transaction was not committed.
    const QList<InvoiceRecord> expected{
        {2, 1, at(10), InvoiceOutcome::Printed, "office", "批次_1", firstBatch(1).invoices[1]},
        {1, 1, at(10), InvoiceOutcome::Printed, "office", "批次_1", firstBatch(1).invoices[0]}};
    QVERIFY2(records == expected, qPrintable(describe(records)));
    // And the file takes the next batch.
    blockingWait(store.recordBatch(
        {1, at(30), InvoiceOutcome::Printed, "office", "批次_2", {invoice("/in/b2-1.pdf")}}));
    // The trigger is still in the file but fires only for b2-2.pdf, so b2-1.pdf goes in. It joins
    // the two of batch 1, which makes three.
    QCOMPARE(blockingWait(store.invoices({})).size(), 3);
}

void TestHistoryStore::exportsCsv() {
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
    // The comma in the printer's name forces quotes around that cell in each line.
    const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office, 2F"}));
    // A page size as a float holds it; a digital invoice known by its number, with no fields kept.
    const InvoiceFile quoted =
        invoice(QStringLiteral("/in/发票 \"一\".pdf"), digital, {595.2799682617188, 841.8897637795275});
    // Every field, the tax ids digits (an older 15-digit one) and letters.
    const InvoiceFile broken = withFields(
        invoice(QStringLiteral("/in/line\r\nbreak.pdf")),
        {"增值税普通发票", "031001900111", "12345678", "2019-12-10", "上海示例科技有限公司",
         "91310000MA1K00001X", "北京样本餐饮有限公司", "110105700000123", "283.02", "16.98", "300.00"});
    // Recorded before fields were kept: its code and number are those it was known by.
    const InvoiceFile plain = invoice(QStringLiteral("/in/plain.pdf"), classic);
    blockingWait(
        store.recordBatch({run, at(10), InvoiceOutcome::Printed, "office, 2F", "批次_1", {quoted, broken}}));
    blockingWait(store.recordBatch({run, at(20), InvoiceOutcome::Failed, "office, 2F", "批次_2", {plain}}));

    // The cells are joined as they are, so the expected lines below spell out the quotes
    // themselves. Lines end with CR LF.
    const auto line = [](const QStringList& cells) { return cells.join(QLatin1Char(',')) + "\r\n"; };
    // Builds a quoted cell that holds a formula: 12345678 becomes "=""12345678""". A spreadsheet
    // then shows it as text. As a number, 031001900111 would lose its leading zero and a 20-digit
    // number its last digits.
    const auto text = [](const QString& digits) { return "\"=\"\"" + digits + "\"\"\""; };
    // The three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the encoding.
    // Nineteen columns follow, and each line below has as many cells.
    const QByteArray header =
        "\xEF\xBB\xBF" +
        line({"时间", "结果", "打印机", "批次", "文件", "SHA-256", "页宽（pt）", "页高（pt）", "类型",
              "发票代码", "发票号码", "开票日期", "购买方", "购买方纳税人识别号", "销售方",
              "销售方纳税人识别号", "金额", "税额", "价税合计"})
            .toUtf8();
    // Local time with its offset: the tests run in China's time zone.
    const QString plainLine =
        line({"2026-12-10T14:32:25+08:00", "失败", "\"office, 2F\"", "批次_2", "/in/plain.pdf", plain.sha256,
              "300", "400", "", text("031001900111"), text("12345678"), "", "", "", "", "", "", "", ""});
    // The line break inside the path stays, within quotes. Codes, numbers and tax ids are written
    // as text, the three amounts as plain numbers that can be summed.
    const QString brokenLine =
        line({"2026-12-10T14:32:15+08:00", "已打印", "\"office, 2F\"", "批次_1", "\"/in/line\r\nbreak.pdf\"",
              broken.sha256, "300", "400", "增值税普通发票", text("031001900111"), text("12345678"),
              "2019-12-10", "上海示例科技有限公司", text("91310000MA1K00001X"), "北京样本餐饮有限公司",
              text("110105700000123"), "283.02", "16.98", "300.00"});
    // Sizes are rounded to two decimals, 595.2799682617188 to 595.28, while a whole 300 gets none.
    // Quotes in the path are doubled. A digital number has no code, so that column is empty.
    const QString quotedLine = line({"2026-12-10T14:32:15+08:00", "已打印", "\"office, 2F\"", "批次_1",
                                     "\"/in/发票 \"\"一\"\".pdf\"", quoted.sha256, "595.28", "841.89", "", "",
                                     text(digital), "", "", "", "", "", "", "", ""});

    // The selection, newest first, without the id that does not exist.
    const QString selected = dir.filePath(QStringLiteral("selected.csv"));
    // Ids follow the order of recording: quoted is 1, broken 2 and plain 3. The result counts the
    // records written, so the unknown 99 is not in it. The spelled-out type picks the call that
    // takes ids rather than a query.
    QCOMPARE(blockingWait(store.exportCsv(selected, QList<qint64>{1, 3, 99})), qsizetype(2));
    // Splitting into lines lets a failed comparison point to the line that differs.
    const auto lines = [](const QByteArray& bytes) { return QString::fromUtf8(bytes).split("\r\n"); };
    QCOMPARE(lines(readFile(selected)), lines(header + (plainLine + quotedLine).toUtf8()));

    const QString all = dir.filePath(QStringLiteral("all.csv"));
    // The export must replace what was there, not add to it or refuse.
    writeFile(all, "an older export");
    QCOMPARE(blockingWait(store.exportCsv(all, InvoiceQuery{})), qsizetype(3));
    // broken comes before quoted: they share a time, and the later recorded is first.
    QCOMPARE(readFile(all), header + (plainLine + brokenLine + quotedLine).toUtf8());

    const QString nowhere = dir.filePath(QStringLiteral("missing/all.csv"));
    // The folder does not exist and is not created. It is the file error that comes through, not a
    // HistoryException. Just its start is compared, as more text may follow.
    QVERIFY2(
        errorOf(store.exportCsv(nowhere, InvoiceQuery{}))
            .startsWith(QStringLiteral("FileSystemException: Cannot create file, path = '%1'").arg(nowhere)),
        qPrintable(errorOf(store.exportCsv(nowhere, InvoiceQuery{}))));
}

void TestHistoryStore::textLines() {
    const InvoiceRecord printed{
        7,
        3,
        at(10),
        InvoiceOutcome::Printed,
        "office",
        "批次_1",
        {"/in/发票 一.pdf", sha("a"), {595.275590551181, 841.8897637795275}, classic}};
    // Unlike the CSV, a text line has its time in UTC and the outcome as an English word. The
    // record's id 7 and run 3 are left out.
    QCOMPARE(HistoryExport::textLine(printed),
             "2026-12-10T06:32:15Z\tprinted\toffice\t批次_1\t/in/发票 一.pdf\t" + sha("a") +
                 "\t595.28\t841.89\t031001900111:12345678");
    // A preview has no printer; tabs and line breaks in a name do not split the line.
    const InvoiceRecord preview{
        8, 4, at(20), InvoiceOutcome::Preview, {}, "批次_1", {"/in/a\tb\r\nc.pdf", sha("b"), {300, 400}, {}}};
    // A tab becomes one space, and CR LF two, one for each character. Empty values keep their
    // tabs, so there are nine columns here too, the last one empty.
    QCOMPARE(HistoryExport::textLine(preview),
             "2026-12-10T06:32:25Z\tpreview\t\t批次_1\t/in/a b  c.pdf\t" + sha("b") + "\t300\t400\t");
}

void TestHistoryStore::defaultPathFollowsXdgDataHome() {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Puts the variable back even when a check fails and returns early, so that later tests do not
    // use the deleted folder.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", saved); });
    // Qt puts the organization and the application name into the data path, one folder for each;
    // that is why the name appears twice below.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessavo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessavo"));
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());

    const QString path = HistoryStore::defaultPath();
    QCOMPARE(path, dir.path() + QStringLiteral("/Tessavo/Tessavo/history.sqlite"));
    HistoryStore store(path);
    // Neither of the two folders exists yet, so open() has to create them as well as the file.
    blockingWait(store.open());
    QVERIFY(QFileInfo(path).isFile());
}

void TestHistoryStore::damagedFileMovedAside_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("damaged");
    QTest::addRow("garbage bytes") << "garbage" << true;
    QTest::addRow("a page overwritten") << "page" << true;
    // Sound data of another program is not damage. It must not be reported as such, or the caller
    // could move a foreign file aside.
    QTest::addRow("another program's database") << "foreign" << false;
    QTest::addRow("sound") << "sound" << false;
}

void TestHistoryStore::damagedFileMovedAside() {
    QFETCH(QString, kind);
    QFETCH(bool, damaged);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    if (kind == QLatin1String("garbage")) {
        writeFile(path, QByteArray("This is not a database.\n").repeated(300));
    } else if (kind == QLatin1String("foreign")) {
        const RawConnection foreign(path);
        QCOMPARE(foreign.exec("CREATE TABLE notes (text TEXT)"), QString());
    } else {
        {
            HistoryStore store(path);
            const qint64 run = blockingWait(store.beginRun({at(0), RunMode::Print, "office"}));
            // 400 invoices make the file large enough to have a page to overwrite beyond the first
            // few.
            for (int batch = 0; batch < 40; ++batch) {
                QList<InvoiceFile> files;
                for (int i = 0; i < 10; ++i)
                    files.append(invoice(QStringLiteral("/in/%1-%2.pdf").arg(batch).arg(i), digital));
                blockingWait(
                    store.recordBatch({run, at(batch), InvoiceOutcome::Printed, "office", "批次", files}));
            }
        }
        if (kind == QLatin1String("page")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Ensures that the page written below lies inside the file; writing past its end would
            // add bytes and damage nothing.
            QVERIFY(file.size() > 6 * 4096);
            // Bytes 16384 to 20479 are overwritten. The start of the file with the SQLite header
            // stays whole, so the damage has to be found by checking the content and not just by
            // opening.
            QVERIFY(file.seek(4 * 4096));
            file.write(QByteArray(4096, '\xff'));
        }
    }
    // By now the store and the QFile are out of scope, so what they wrote is in the file and is
    // part of these bytes.
    const QByteArray before = readFile(path);

    HistoryStore store(path);
    bool found = false;
    try {
        blockingWait(store.checkIntegrity());
    } catch (const HistoryError& e) {
        // Being refused is not enough: the error itself must say that the file is damaged. An
        // exception of another type is not caught and fails the test.
        found = e.isDamaged();
    }
    QCOMPARE(found, damaged);
    // A sound or foreign file stays where it is, so the rest is for the damaged ones.
    if (!damaged)
        return;
    const QString aside = blockingWait(store.moveAside());
    // The new name keeps the old path as its start, so the file stays in the same folder.
    QVERIFY2(aside.startsWith(path + QStringLiteral(".damaged-")), qPrintable(aside));
    // The damaged file is moved, not repaired or cut, so whatever can still be recovered from it
    // is there.
    QCOMPARE(readFile(aside), before);
    // The same store goes on with a new file.
    const qint64 run = blockingWait(store.beginRun({at(100), RunMode::Print, "office"}));
    blockingWait(store.recordBatch(firstBatch(run)));
    // Two records from the new batch alone: nothing of the old file came along.
    QCOMPARE(blockingWait(store.invoices({})).size(), 2);
    // Passes by not throwing; the new file is sound.
    blockingWait(store.checkIntegrity());
}

// No widgets here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_history_store.moc"
