#include "async/BlockingWait.h"
#include "history/HistoryModel.h"
#include "history/HistoryStore.h"
#include "invoices/InvoiceQr.h"

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <memory>

using namespace tessavo;

namespace {

QDateTime at(int minute) {
    return QDateTime(QDate(2026, 12, 10), QTime(6, minute), Qt::UTC);
}

InvoiceFields fieldsOf(const QString& qr, const QString& total = {}) {
    InvoiceFields fields = InvoiceQr::read(qr);
    if (!total.isEmpty() && !fields.correct(InvoiceFields::Field::Total, total))
        qFatal("a total the fields cannot hold");
    return fields;
}

// The files of the rows, in order.
QStringList filesOf(const QAbstractItemModel& model) {
    QStringList files;
    for (int row = 0; row < model.rowCount(); ++row)
        files.append(model.index(row, HistoryModel::FileColumn).data().toString());
    return files;
}

} // namespace

// The history's invoices as a table over a real SQLite history, checked by QAbstractItemModelTester
// through every reading: the rows, the filter the store applies, and sorting by value.
class TestHistoryModel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readsNewestFirstAndFilters_data();
    void readsNewestFirstAndFilters();
    void sortsByValue_data();
    void sortsByValue();
    void aFailedReadingSaysWhy();
    void anOvertakenReadingIsDropped();

private:
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<HistoryStore> _store;
    std::unique_ptr<HistoryModel> _model;
    std::unique_ptr<QAbstractItemModelTester> _tester;
};

void TestHistoryModel::init() {
    _tester.reset();
    _model.reset();
    _dir = std::make_unique<QTemporaryDir>();
    _store = std::make_unique<HistoryStore>(_dir->filePath(QStringLiteral("history.sqlite")));
    _model = std::make_unique<HistoryModel>(_store.get());
    _tester = std::make_unique<QAbstractItemModelTester>(
        _model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Numbers and totals whose texts sort otherwise than their values: a classic invoice's 8 digits
    // against digital ones' 20, "¥2,000.00" against "¥300.00"; one invoice without fields; three
    // invoices recorded in the same minute.
    const qint64 run = blockingWait(_store->beginRun({at(10), RunMode::Print, "office"}));
    blockingWait(_store->recordBatch({run,
                                      at(11),
                                      InvoiceOutcome::Printed,
                                      "office",
                                      "批次_1",
                                      {{"/in/a.pdf",
                                        QString(64, 'a'),
                                        {300, 400},
                                        "24312000000012345678",
                                        fieldsOf("01,32,,24312000000012345678,2000.00,20240520,,")},
                                       {"/in/b.pdf",
                                        QString(64, 'b'),
                                        {300, 400},
                                        "031001900111:12345678",
                                        fieldsOf("01,04,031001900111,12345678,283.02,20191210,,", "300.00")},
                                       {"/in/c.pdf", QString(64, 'c'), {300, 400}, QString()}}}));
    blockingWait(_store->recordBatch({run,
                                      at(12),
                                      InvoiceOutcome::Failed,
                                      "office",
                                      "批次_2",
                                      {{"/in/d.pdf",
                                        QString(64, 'd'),
                                        {300, 400},
                                        "91312000000000000001",
                                        fieldsOf("01,32,,91312000000000000001,88.00,20240301,,")}}}));
}

void TestHistoryModel::readsNewestFirstAndFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("status");
    QTest::addRow("everything") << QString() << QStringList{"d.pdf", "c.pdf", "b.pdf", "a.pdf"}
                                << "共 4 条发票记录";
    QTest::addRow("by an amount typed") << " ¥300 " << QStringList{"b.pdf"} << "共 1 条发票记录";
    QTest::addRow("by a classic number") << "12345678" << QStringList{"b.pdf", "a.pdf"} << "共 2 条发票记录";
    QTest::addRow("nothing") << "zzz" << QStringList() << "没有记录";
}

void TestHistoryModel::readsNewestFirstAndFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, files);
    QFETCH(QString, status);
    QVERIFY(blockingWait(_model->reload()));
    _model->setFilter(filter);
    QVERIFY(blockingWait(_model->reload()));
    QCOMPARE(filesOf(*_model), files);
    QCOMPARE(_model->statusText(), status);
    QCOMPARE(_model->columnCount(), int(HistoryModel::ColumnCount));
    for (int row = 0; row < _model->rowCount(); ++row) {
        QCOMPARE(_model->index(row, 0).data(HistoryModel::InvoiceIdRole).toLongLong(),
                 _model->invoice(row).id);
        QCOMPARE(_model->index(row, 0).data(HistoryModel::PathRole).toString(), "/in/" + files[row]);
    }
}

void TestHistoryModel::sortsByValue_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending"); // the files in ascending order
    // The three of one batch share a time: the order they were recorded in breaks the tie.
    QTest::addRow("time") << int(HistoryModel::TimeColumn) << QStringList{"a.pdf", "b.pdf", "c.pdf", "d.pdf"};
    // Unknown first; then the classic invoice's 8 digits before the 20 of the digital ones.
    QTest::addRow("number") << int(HistoryModel::NumberColumn)
                            << QStringList{"c.pdf", "b.pdf", "a.pdf", "d.pdf"};
    QTest::addRow("date") << int(HistoryModel::DateColumn) << QStringList{"c.pdf", "b.pdf", "d.pdf", "a.pdf"};
    // ¥88.00, ¥300.00, ¥2,000.00 by value; unknown below them all.
    QTest::addRow("total") << int(HistoryModel::TotalColumn)
                           << QStringList{"c.pdf", "d.pdf", "b.pdf", "a.pdf"};
}

void TestHistoryModel::sortsByValue() {
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    QVERIFY(blockingWait(_model->reload()));
    QSortFilterProxyModel sorted;
    sorted.setSortRole(HistoryModel::SortRole);
    sorted.setSourceModel(_model.get());
    sorted.sort(column, Qt::AscendingOrder);
    QCOMPARE(filesOf(sorted), ascending);
    sorted.sort(column, Qt::DescendingOrder);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(filesOf(sorted), descending);
}

// A file that is no history fails the reading: no rows, and the store's words.
void TestHistoryModel::aFailedReadingSaysWhy() {
    const QString path = _dir->filePath(QStringLiteral("not a history.sqlite"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    HistoryStore broken(path);
    HistoryModel model(&broken);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(blockingWait(model.reload()));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.failed());
    QVERIFY2(model.statusText().startsWith(QStringLiteral("无法读取打印历史: ")),
             qPrintable(model.statusText()));

    HistoryModel none(nullptr);
    QVERIFY(blockingWait(none.reload()));
    QCOMPARE(none.statusText(), QStringLiteral("打印历史不可用"));
}

// Two readings asked for one after the other: the later one's rows are shown, whatever order they end in.
void TestHistoryModel::anOvertakenReadingIsDropped() {
    _model->setFilter(QStringLiteral("a.pdf"));
    QCoro::Task<bool> first = _model->reload();
    _model->setFilter(QStringLiteral("d.pdf"));
    QCoro::Task<bool> second = _model->reload();
    // The first may end before the second starts (the store is quick): then the second replaces it.
    QVERIFY(blockingWait(std::move(second)));
    blockingWait(std::move(first));
    QCOMPARE(filesOf(*_model), QStringList{"d.pdf"});
}

QTEST_MAIN(TestHistoryModel)
#include "tst_history_model.moc"
