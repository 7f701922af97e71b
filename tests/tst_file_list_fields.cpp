/*
 * Checks the file list's field columns with real PDF workers and a real SQLite history, from
 * generated PDFs to the text a cell shows. The PDFs are written once, and their order in _paths
 * gives the row numbers the tests use. A test reads them through the workers, appends them to a
 * ListBench and waits for the checks to finish before it looks at a cell. The restart test does
 * this twice on one history path, so a correction has to travel through that file.
 */
#include "async/BlockingWait.h"
#include "history/HistoryStore.h"
#include "home/FileChecks.h"
#include "home/FileListModel.h"
#include "home/LogModel.h"
#include "home/PrintedBefore.h"
#include "support/InvoicePdf.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// The list as the window has it: real workers, the print history in a real SQLite file.
struct ListBench {
    // Members are built in the order they are declared: log has to exist before history takes it,
    // and checks and history before model does. The pool belongs to the test, which declares it
    // first so that it outlives the bench.
    explicit ListBench(PdfWorkerPool& pool, const QString& historyPath)
        : checks(pool)
        , history(std::make_shared<HistoryStore>(historyPath), log)
        , model(checks, history, {}) {}

    LogModel log;
    FileChecks checks;
    PrintedBefore history;
    FileListModel model;
    // Declared after model, so it is destroyed before the model it watches.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    QString shown(int row, int column) const { return model.index(row, column).data().toString(); }
    // Meant for polling. An empty list counts as checked, so append the files before waiting.
    bool checked() const {
        for (const FileCheck& check : model.checks()) {
            if (check.verdict == FileCheck::Verdict::Checking)
                return false;
        }
        return true;
    }
};

} // namespace

// The list's field columns: what the workers read of each invoice, the totals of the plan line, and a
// field corrected or cleared by hand, kept in the print history and shown so again after a restart.
class TestFileListFields : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void columnsAndTotals();
    void correctionSurvivesRestart_data();
    void correctionSurvivesRestart();

private:
    QList<QueuedFilePtr> identified(PdfWorkerPool& pool);
    // Holds the PDFs alone. The histories live in a directory made anew for each data row, so no
    // correction leaks into the next row.
    QTemporaryDir _dir;
    QStringList _paths;
};

void TestFileListFields::initTestCase() {
    QVERIFY(_dir.isValid());
    _paths = {_dir.filePath("classic.pdf"), _dir.filePath("digital.pdf"), _dir.filePath("blank.pdf"),
              _dir.filePath("two pages.pdf")};
    // The QR says 283.02 but the tests expect ¥300.00, so the total shown cannot simply be the
    // QR's amount.
    writeFile(_paths[0],
              invoicePdf(QStringLiteral("01,04,031001900111,12345678,283.02,20191210,12345678901234567890,A1B2"),
                         classicInvoiceLines()));
    writeFile(_paths[1], invoicePdf(QStringLiteral("01,31,,24312000000012345678,2000.00,20240520,,B0E4"),
                                    digitalInvoiceLines()));
    writeFile(_paths[2], makePdf({{300, 400}}));
    writeFile(_paths[3], makePdf({{300, 400}, {300, 400}}));
}

// Waits for one file before asking for the next, so the result keeps the order of _paths.
QList<QueuedFilePtr> TestFileListFields::identified(PdfWorkerPool& pool) {
    QList<QueuedFilePtr> files;
    for (const QString& path : std::as_const(_paths))
        files.append(makeQueuedFile(path, blockingWait(InvoiceIdentity::ofFile(pool, path))));
    return files;
}

void TestFileListFields::columnsAndTotals() {
    PdfWorkerPool pool({}, 1);
    QTemporaryDir home;
    ListBench bench(pool, home.filePath("history.sqlite"));
    for (const QueuedFilePtr& file : identified(pool))
        bench.model.append(file);
    // QTRY_VERIFY keeps the event loop running while it polls; a plain QVERIFY could look while
    // checks are still under way.
    QTRY_VERIFY(bench.checked());

    using M = FileListModel;
    QCOMPARE((QStringList{bench.shown(0, M::Kind), bench.shown(0, M::Date), bench.shown(0, M::Seller),
                          bench.shown(0, M::Total)}),
             (QStringList{"增值税普通发票", "2019-12-10", "北京样本餐饮有限公司", "¥300.00"}));
    QCOMPARE(bench.shown(1, M::Total), QStringLiteral("¥2,000.00"));
    QCOMPARE(bench.shown(2, M::Kind), QString());
    QCOMPARE(bench.shown(2, M::Total), QString());
    QCOMPARE(bench.model.fields(1).number, QStringLiteral("24312000000012345678"));
    // The multi-page file is skipped by the run: not in the totals.
    QCOMPARE(bench.model.summary().planSentence(), QStringLiteral("合计 ¥2,300.00（1 张未识别金额）"));

    // Sorting uses the values, not their text: ¥300.00 before ¥2,000.00, unknown first.
    QCOMPARE(bench.model.index(0, M::Total).data(M::SortRole).toLongLong(), 30000);
    // Unknown is an invalid value rather than 0, so it stays distinct from a real total of zero.
    QVERIFY(!bench.model.index(2, M::Total).data(M::SortRole).isValid());
    QCOMPARE(bench.model.index(0, M::Date).data(M::SortRole).toDate(), QDate(2019, 12, 10));
}

// The plan starts from ¥300.00 + ¥2,000.00 and one blank page: clearing the digital total leaves
// ¥300.00 and raises the unrecognised count from 1 to 2.
void TestFileListFields::correctionSurvivesRestart_data() {
    QTest::addColumn<int>("row"); // 0 classic, 1 digital, 2 blank
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("refused"); // typed first and turned down; empty: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("plan");
    using M = FileListModel;
    // 12.5 is padded to two decimals, and 2,300.00 + 12.50 makes 2,312.50. The note on
    // unrecognised amounts goes away, since the blank page was the one invoice without a total.
    QTest::addRow("a total typed where none was read") << 2 << int(M::Total) << "十二元"
                                                       << "12.5"
                                                       << "¥12.50"
                                                       << "合计 ¥2,312.50";
    // There is no month 13, so the first date is turned down. A date changes no amount, and the
    // plan stays as it was.
    QTest::addRow("a date typed over the one read") << 0 << int(M::Date) << "2019-13-01"
                                                    << "2019-12-11"
                                                    << "2019-12-11"
                                                    << "合计 ¥2,300.00（1 张未识别金额）";
    // Cleared by hand: the workers read the value again after a restart, and it must not come back.
    QTest::addRow("a total read, cleared") << 1 << int(M::Total) << ""
                                           << ""
                                           << ""
                                           << "合计 ¥300.00（2 张未识别金额）";
    QTest::addRow("a seller read, cleared") << 0 << int(M::Seller) << ""
                                            << " "
                                            << ""
                                            << "合计 ¥2,300.00（1 张未识别金额）";
}

void TestFileListFields::correctionSurvivesRestart() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, refused);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, plan);
    PdfWorkerPool pool({}, 1);
    QTemporaryDir home;
    const QString historyPath = home.filePath("history.sqlite");
    // A row left alone, to show that a correction stays with its own file. Rows 0 and 1 both have
    // values read, so a mix-up would be visible.
    const int other = row == 0 ? 1 : 0;
    QString otherShown;
    {
        ListBench bench(pool, historyPath);
        for (const QueuedFilePtr& file : identified(pool))
            bench.model.append(file);
        QTRY_VERIFY(bench.checked());
        otherShown = bench.shown(other, column);
        // Set up after the checks are done, so signals from loading do not count.
        QSignalSpy totals(&bench.model, &FileListModel::fieldsChanged);
        const QModelIndex cell = bench.model.index(row, column);
        QVERIFY(bench.model.flags(cell).testFlag(Qt::ItemIsEditable));
        if (!refused.isEmpty()) {
            QVERIFY(!bench.model.setData(cell, refused));
            QCOMPARE(totals.size(), 0);
        }
        QVERIFY(bench.model.setData(cell, typed));
        QCOMPARE(totals.size(), 1);
        QCOMPARE(bench.shown(row, column), shown);
        // Tells a cell cleared by hand from one where nothing was read: both show empty text.
        QVERIFY(cell.data(FileListModel::CorrectedRole).toBool());
        QCOMPARE(bench.model.summary().planSentence(), plan);
        QVERIFY(!bench.model.index(row, FileListModel::Name).flags().testFlag(Qt::ItemIsEditable));
        // Written before the store closes: its calls run in order.
    }
    ListBench bench(pool, historyPath);
    for (const QueuedFilePtr& file : identified(pool))
        bench.model.append(file);
    QTRY_VERIFY(bench.checked());
    // Waited for apart from the checks, so the asserts below do not rely on both arriving
    // together.
    QTRY_VERIFY(bench.model.index(row, column).data(FileListModel::CorrectedRole).toBool());
    QCOMPARE(bench.shown(row, column), shown);
    QCOMPARE(bench.model.summary().planSentence(), plan);
    QVERIFY(!bench.model.index(other, column).data(FileListModel::CorrectedRole).toBool());
    QCOMPARE(bench.shown(other, column), otherShown);
}

QTEST_MAIN(TestFileListFields)
#include "tst_file_list_fields.moc"
