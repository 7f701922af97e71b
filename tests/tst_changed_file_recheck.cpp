/*
 * Puts a list of two queued files, a.pdf and b.pdf, and a history with one printed invoice before
 * ChangedFileRecheck, then asks it about b.pdf under a new identity. Each row picks the digest and
 * number b.pdf has now, and the answer given if the reprint question comes. The test compares the
 * decision, the log lines and the questions, so a right decision with a wrong message still fails.
 */
#include "async/BlockingWait.h"
#include "history/HistoryStore.h"
#include "printing/ChangedFileRecheck.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;

namespace {

// 64 characters, the length of a SHA-256 in hex. 'p' and 'n' are no hex digits: here the digests
// only have to differ from each other.
const QString shaA(64, u'a');
const QString shaB(64, u'b');
const QString shaPrinted(64, u'p');
const QString shaNew(64, u'n');
const QString numberA = QStringLiteral("24312000000000000001");
const QString numberPrinted = QStringLiteral("24312000000000000009");
const QDateTime printedAt(QDate(2026, 12, 10), QTime(14, 32), Qt::UTC);

} // namespace

// The checks a run makes again on a file that changed after the intake read it, against a real history.
class TestChangedFileRecheck : public QObject {
    Q_OBJECT

private slots:
    void recheck_data();
    void recheck();
};

void TestChangedFileRecheck::recheck_data() {
    QTest::addColumn<QString>("sha256"); // of what would print now
    QTest::addColumn<QString>("number"); // on it
    QTest::addColumn<bool>("reprint");   // the answer to the question, when asked
    QTest::addColumn<bool>("placed");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("log");

    // The log shows local time while the history holds UTC, so the label is converted the same
    // way. At UTC+8, 14:32 reads 22:32.
    const QString label = QStringLiteral("已打印 ") + printedAt.toLocalTime().toString("MM-dd HH:mm");
    QTest::addRow("new content") << shaNew << QString() << false << true << false << QStringList();
    QTest::addRow("now the content of another file of the list")
        << shaA << QString() << false << false << false
        << QStringList{"重复: b.pdf 与 a.pdf 内容相同，已跳过"};
    QTest::addRow("now the number of another file of the list")
        << shaNew << numberA << false << false << false
        << QStringList{"重复: b.pdf 与 a.pdf 发票号码相同 (24312000000000000001)，已跳过"};
    QTest::addRow("printed before, left out") << shaPrinted << QString() << false << false << true
                                              << QStringList{"已跳过已打印的文件: b.pdf (" + label + ")"};
    QTest::addRow("printed before, printed again")
        << shaPrinted << QString() << true << true << true << QStringList();
    QTest::addRow("number printed before") << shaNew << numberPrinted << false << false << true
                                           << QStringList{"已跳过已打印的文件: b.pdf (" + label + ")"};
}

void TestChangedFileRecheck::recheck() {
    QFETCH(QString, sha256);
    QFETCH(QString, number);
    QFETCH(bool, reprint);
    QFETCH(bool, placed);
    QFETCH(bool, asked);
    QFETCH(QStringList, log);

    QTemporaryDir dir;
    HistoryStore history(dir.filePath(QStringLiteral("history.sqlite")));
    const qint64 run = blockingWait(history.beginRun({printedAt, RunMode::Print, QStringLiteral("office")}));
    blockingWait(
        history.recordBatch({run,
                             printedAt,
                             InvoiceOutcome::Printed,
                             QStringLiteral("office"),
                             QStringLiteral("批次_1"),
                             {{QStringLiteral("/old/x.pdf"), shaPrinted, QSizeF(300, 400), numberPrinted}}}));

    // b.pdf starts with shaB and no number. No row hands shaB back to it, so the file has changed
    // in each of them.
    const QList<QueuedFilePtr> files{makeQueuedFile(QStringLiteral("in/a.pdf"), {shaA, numberA}),
                                     makeQueuedFile(QStringLiteral("in/b.pdf"), {shaB, QString()})};
    QStringList lines;
    QStringList questions;
    // Both callbacks write to locals by reference, so those lists have to be declared before
    // `recheck`.
    const ChangedFileRecheck recheck(
        files, &history, [&lines](const QString& line) { lines.append(line); },
        [&](const QString& name, const QDateTime& at) {
            questions.append(name + QLatin1Char(' ') + at.toUTC().toString(Qt::ISODate));
            return reprint;
        });
    QCOMPARE(blockingWait(recheck.check()(files[1], InvoiceIdentity{sha256, number})), placed);
    QCOMPARE(lines, log);
    // Rows that expect no question compare with an empty list, so a needless question fails them
    // too.
    QCOMPARE(questions, asked ? QStringList{"b.pdf 2026-12-10T14:32:00Z"} : QStringList());
}

QTEST_GUILESS_MAIN(TestChangedFileRecheck)
#include "tst_changed_file_recheck.moc"
