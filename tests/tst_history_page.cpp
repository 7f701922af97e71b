/*
 * Fills a temporary SQLite history before each test, shows it in a HistoryPage and compares cells,
 * messages, buttons, exported bytes and column widths with what the records should give. init()
 * makes the store, the fake chooser and the basic records; a test then calls open(), which builds
 * the page and waits for its reading. A test with records of its own must put them in the store
 * before open(). The page works on the fixture's store through a bare pointer and hands paths back
 * through a callback that fills _putBack. withoutAHistory() builds its own page on a null store
 * instead.
 */
#include "async/BlockingWait.h"
#include "history/HistoryExport.h"
#include "history/HistoryModel.h"
#include "history/HistoryStore.h"
#include "invoices/InvoiceQr.h"
#include "pages/HistoryPage.h"
#include "support/FakeFileChooser.h"
#include "support/TestPdf.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QHeaderView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <memory>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

const QString digital = QStringLiteral("24312000000012345678");

// The minute counts from 06:00 UTC on one fixed day and must stay below 60, or the QTime is
// invalid. The page shows local time, so expected texts convert with toLocalTime().
QDateTime at(int minute) {
    return QDateTime(QDate(2026, 12, 10), QTime(6, minute), Qt::UTC);
}

// The columns: outcome to invoice number, then the invoice's fields.
constexpr int outcomeColumn = HistoryModel::OutcomeColumn;
// The two ranges read below overlap: outcome to number and file to total both hold the file and
// the number.
constexpr int fileColumn = HistoryModel::FileColumn;
constexpr int numberColumn = HistoryModel::NumberColumn;
constexpr int totalColumn = HistoryModel::TotalColumn;

// Both ends are included, and an empty cell keeps its separator: a preview without printer or
// number gives "预览||批次_1|taxi.pdf|", five cells with two of them empty.
QString cells(const QAbstractItemModel* model, int row, int first, int last) {
    QStringList texts;
    for (int column = first; column <= last; ++column)
        texts.append(model->index(row, column).data().toString());
    return texts.join(QLatin1Char('|'));
}

// The rows as shown, outcome to invoice number, each row's cells joined by "|".
QStringList rowsOf(const QTreeView* view) {
    QStringList rows;
    // Rows are counted and read through the view's own model, so the order and the filtering are
    // those on screen, not those of the store.
    for (int row = 0; row < view->model()->rowCount(); ++row)
        rows.append(cells(view->model(), row, outcomeColumn, numberColumn));
    return rows;
}

// The invoices shown, each as its file and fields: file|number|kind|date|seller|total.
QStringList invoicesOf(const QTreeView* view) {
    // Six cells a row; an invoice of which nothing was read gives "taxi.pdf|||||".
    QStringList rows;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        rows.append(cells(view->model(), row, fileColumn, totalColumn));
    return rows;
}

} // namespace

// The history screen over a real SQLite history.
class TestHistoryPage : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each of its data rows, so no row
    // sees what another one recorded.
    void init();
    void showsRunsAndInvoicesNewestFirst_data();
    void showsRunsAndInvoicesNewestFirst();
    void putsSelectedInvoicesBack();
    void exportsToCsv_data();
    void exportsToCsv();
    void withoutAHistory();
    void showsAndFiltersByFields_data();
    void showsAndFiltersByFields();
    void unknownEndShowsAsUnknown();
    void fitsTheWindowWithoutScrolling_data();
    void fitsTheWindowWithoutScrolling();

private:
    void open(const QString& filter = {});

    // Members are destroyed from the last to the first: the page goes before the store it points
    // to, and the store before the folder that holds its file.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<HistoryStore> _store;
    std::shared_ptr<FakeFileChooser> _chooser;
    std::unique_ptr<HistoryPage> _page;
    // One entry for each call of the page's callback, so one call with three paths differs from
    // three calls with one.
    QList<QStringList> _putBack;
};

void TestHistoryPage::init() {
    // The page of the previous test points into the old store and must go before _store is
    // replaced.
    _page.reset();
    _dir = std::make_unique<QTemporaryDir>();
    // A new file in a new folder, so run ids start at 1 again; exportsToCsv() counts on the
    // preview run being run 2.
    _store = std::make_unique<HistoryStore>(_dir->filePath(QStringLiteral("history.sqlite")));
    _chooser = std::make_shared<FakeFileChooser>();
    _putBack.clear();
    // An older run that printed two invoices in one batch and failed the third; a newer preview. The
    // first invoice's fields were read when it printed.
    InvoiceFields fields = InvoiceQr::read(QStringLiteral("01,32,,%1,2000.00,20240520,,").arg(digital));
    // The QR text brings kind, number, total and date but no seller, so the seller is set by hand.
    QVERIFY(fields.correct(InvoiceFields::Field::SellerName, QStringLiteral("杭州样本服务有限公司")));
    const qint64 first = blockingWait(_store->beginRun({at(10), RunMode::Print, "office"}));
    // Both invoices share the batch's time. On screen the one recorded later, taxi.pdf, stands
    // above 餐费.pdf.
    blockingWait(_store->recordBatch({first,
                                      at(11),
                                      InvoiceOutcome::Printed,
                                      "office",
                                      "批次_1",
                                      {{"/in/餐费.pdf", QString(64, 'a'), {300, 400}, digital, fields},
                                       {"/in/taxi.pdf", QString(64, 'b'), {300, 400}, QString()}}}));
    blockingWait(_store->recordBatch({first,
                                      at(12),
                                      InvoiceOutcome::Failed,
                                      "office",
                                      "批次_2",
                                      {{"/in/hotel.pdf", QString(64, 'c'), {600, 800}, QString()}}}));
    // A preview has no printer. It shows the same taxi.pdf, path and bytes, as the older run,
    // which lets putsSelectedInvoicesBack() check that one file comes back once.
    const qint64 second = blockingWait(_store->beginRun({at(30), RunMode::Preview, QString()}));
    blockingWait(_store->recordBatch({second,
                                      at(31),
                                      InvoiceOutcome::Preview,
                                      QString(),
                                      "批次_1",
                                      {{"/in/taxi.pdf", QString(64, 'b'), {300, 400}, QString()}}}));
}

void TestHistoryPage::open(const QString& filter) {
    // The callback writes to this fixture, and the page takes the store as a plain pointer; both
    // must outlive the page.
    _page = std::make_unique<HistoryPage>(_store.get(), _chooser,
                                          [this](const QStringList& paths) { _putBack.append(paths); });
    _page->resize(1024, 720);
    _page->show();
    // A reading of its own, after the page's first and the filter's: whichever of those is still under
    // way is overtaken, and what is shown is this reading's.
    _page->filter()->setText(filter);
    // When this returns the rows are in the view, so tests compare them at once, without polling.
    blockingWait(_page->reload());
}

void TestHistoryPage::showsRunsAndInvoicesNewestFirst_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("rows"); // all but the time column
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("newest"); // the minute of the newest invoice shown
    // Four records come from three batches in two runs: minute 31 first, then 12, then the two of
    // minute 11.
    QTest::addRow("everything") << QString()
                                << QStringList{"预览||批次_1|taxi.pdf|", "失败|office|批次_2|hotel.pdf|",
                                               "已打印|office|批次_1|taxi.pdf|",
                                               "已打印|office|批次_1|餐费.pdf|" + digital}
                                << "共 4 条发票记录" << 31;
    // The file was previewed and printed, so one name finds a record in each run.
    QTest::addRow("by a file's name")
        << "taxi" << QStringList{"预览||批次_1|taxi.pdf|", "已打印|office|批次_1|taxi.pdf|"}
        << "共 2 条发票记录" << 31;
    QTest::addRow("by a Chinese name")
        << "餐费" << QStringList{"已打印|office|批次_1|餐费.pdf|" + digital} << "共 1 条发票记录" << 11;
    QTest::addRow("by part of an invoice number")
        << "000000123" << QStringList{"已打印|office|批次_1|餐费.pdf|" + digital} << "共 1 条发票记录" << 11;
    // The 0 is a filler: the time is compared only when there are rows.
    QTest::addRow("nothing found") << "zzz" << QStringList() << "没有记录" << 0;
}

void TestHistoryPage::showsRunsAndInvoicesNewestFirst() {
    QFETCH(QString, filter);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    QFETCH(int, newest);
    open(filter);
    QCOMPARE(rowsOf(_page->view()), rows);
    QCOMPARE(_page->message()->text(), message);
    // The newest invoice shown comes first, at its local time, with its seconds on hover.
    if (!rows.isEmpty()) {
        const QModelIndex time = _page->view()->model()->index(0, HistoryModel::TimeColumn);
        QCOMPARE(time.data().toString(),
                 at(newest).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        QCOMPARE(time.data(Qt::ToolTipRole).toString(),
                 at(newest).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    // Export needs something shown, while putting back needs a selection, and a freshly opened
    // page has none.
    QCOMPARE(_page->exportButton()->isEnabled(), !rows.isEmpty());
    QVERIFY(!_page->putBackButton()->isEnabled());
}

// A batch whose job the print server could not account for: neither printed nor failed.
void TestHistoryPage::unknownEndShowsAsUnknown() {
    // Recorded before open(), so that the page's reading includes it.
    const qint64 run = blockingWait(_store->beginRun({at(40), RunMode::Print, "office"}));
    blockingWait(_store->recordBatch({run,
                                      at(41),
                                      InvoiceOutcome::Unknown,
                                      "office",
                                      "批次_1",
                                      {{"/in/parking.pdf", QString(64, 'd'), {300, 400}, QString()}}}));
    open(QStringLiteral("parking"));
    QCOMPARE(rowsOf(_page->view()), (QStringList{"未知|office|批次_1|parking.pdf|"}));
}

void TestHistoryPage::putsSelectedInvoicesBack() {
    open();
    // The spy must be connected before the click, or the signal would be missed.
    QSignalSpy back(_page.get(), &HistoryPage::backRequested);
    // The older run's three invoices, by its row's menu; then the newer run's taxi.pdf, the same file.
    _page->selectRunOf(2);
    QCOMPARE(_page->view()->selectionModel()->selectedRows().size(), 3);
    // Select without Clear adds row 0 to the three rows already selected (1 to 3), which makes
    // four.
    _page->view()->selectionModel()->select(_page->view()->model()->index(0, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(_page->putBackButton()->isEnabled());
    QTest::mouseClick(_page->putBackButton(), Qt::LeftButton);
    // Four rows give three paths in one call: taxi.pdf is in rows 0 and 2 and keeps its first
    // place. The outer parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    QCOMPARE(_putBack, (QList<QStringList>{{"/in/taxi.pdf", "/in/hotel.pdf", "/in/餐费.pdf"}}));
    QCOMPARE(back.size(), 1);
}

void TestHistoryPage::exportsToCsv_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("selectFirstRun");
    QTest::addColumn<QStringList>("files"); // the exported invoices' files, newest first
    // Unlike putting back, an export keeps both records of taxi.pdf.
    QTest::addRow("nothing selected: all shown")
        << QString() << false << QStringList{"/in/taxi.pdf", "/in/hotel.pdf", "/in/taxi.pdf", "/in/餐费.pdf"};
    QTest::addRow("nothing selected, filtered") << "餐费" << false << QStringList{"/in/餐费.pdf"};
    // Row 0 belongs to the preview run, which has this one invoice.
    QTest::addRow("a run selected") << QString() << true << QStringList{"/in/taxi.pdf"};
}

void TestHistoryPage::exportsToCsv() {
    QFETCH(QString, filter);
    QFETCH(bool, selectFirstRun);
    QFETCH(QStringList, files);
    open(filter);
    if (selectFirstRun)
        _page->selectRunOf(0);
    const QString path = _dir->filePath(QStringLiteral("导出.csv"));
    // The fake chooser answers with this path in place of a dialog.
    _chooser->saveFile = path;
    blockingWait(_page->exportCsv());

    QVERIFY2(_chooser->suggestedName.startsWith(QStringLiteral("打印历史_")),
             qPrintable(_chooser->suggestedName));
    QList<InvoiceRecord> expected;
    for (const InvoiceRecord& record : blockingWait(_store->invoices({}))) {
        // The path alone is not enough when a run is selected: taxi.pdf is in runs 1 and 2, and
        // only the record of run 2, the preview, was selected.
        if (files.contains(record.file.filePath) && (!selectFirstRun || record.runId == 2))
            expected.append(record);
    }
    // Catches a data row whose files do not match the records before the bytes are compared.
    QCOMPARE(expected.size(), files.size());
    // The expected bytes come from HistoryExport::csv itself, so this checks which records are
    // written and in what order, not the format.
    QCOMPARE(readFile(path), HistoryExport::csv(expected));
    QCOMPARE(_page->message()->text(), QStringLiteral("已导出 %1 条记录: ").arg(files.size()) + path);

    // A cancelled chooser writes nothing and says nothing.
    _chooser->saveFile.reset();
    // The first export must be gone, or the file's existence would tell nothing about the
    // cancelled one.
    QFile::remove(path);
    blockingWait(_page->exportCsv());
    QVERIFY(!QFile::exists(path));
}

void TestHistoryPage::withoutAHistory() {
    HistoryPage page(nullptr, _chooser, {});
    page.show();
    // Polled, because nothing here waits for a reading as open() does.
    QTRY_COMPARE(page.message()->text(), QStringLiteral("打印历史不可用"));
    QVERIFY(!page.exportButton()->isEnabled());
    QVERIFY(!page.filter()->isEnabled());
    // The view has a model even without a history; it is just empty.
    QCOMPARE(page.view()->model()->rowCount(), 0);
}

void TestHistoryPage::showsAndFiltersByFields_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("invoices"); // file|number|kind|date|seller|total, newest first
    // As displayed: the total gets a currency sign and a thousands separator, so 2000.00 becomes
    // ¥2,000.00.
    const QString meal =
        "餐费.pdf|" + digital + "|电子发票（普通发票）|2024-05-20|杭州样本服务有限公司|¥2,000.00";
    QTest::addRow("everything") << QString()
                                << QStringList{"taxi.pdf|||||", "hotel.pdf|||||", "taxi.pdf|||||", meal};
    QTest::addRow("by seller") << "样本服务" << QStringList{meal};
    QTest::addRow("by kind") << "普通发票" << QStringList{meal};
    // The cell reads 2024-05-20; the filter has to recognise a date written with slashes and
    // without leading zeros.
    QTest::addRow("by date as typed") << "2024/5/20" << QStringList{meal};
    QTest::addRow("by amount as shown") << "¥2,000.00" << QStringList{meal};
    QTest::addRow("by amount as typed") << "2000" << QStringList{meal};
    QTest::addRow("an amount no invoice has") << "¥300" << QStringList();
}

void TestHistoryPage::showsAndFiltersByFields() {
    QFETCH(QString, filter);
    QFETCH(QStringList, invoices);
    open(filter);
    QCOMPARE(invoicesOf(_page->view()), invoices);
    QCOMPARE(_page->view()->model()->headerData(totalColumn, Qt::Horizontal).toString(),
             QStringLiteral("价税合计"));
}

void TestHistoryPage::fitsTheWindowWithoutScrolling_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("hidden"); // the columns that give way
    QTest::addRow("the window's usual width") << 1024 << QList<int>();
    QTest::addRow("wider") << 1400 << QList<int>();
    // At 800 pixels three columns are hidden, and the file and the seller stay.
    QTest::addRow("the narrowest window")
        << 800
        << QList<int>{HistoryModel::PrinterColumn, HistoryModel::BatchColumn, HistoryModel::KindColumn};
}

// The columns fit the page: what is long (a file's name, a seller) is elided, whole on hover, and what
// must be read whole (the number, the date, the total) is; on a narrow page the least useful columns
// give way rather than the file and the seller, and come back as it widens.
void TestHistoryPage::fitsTheWindowWithoutScrolling() {
    QFETCH(int, width);
    QFETCH(QList<int>, hidden);
    const QString path = QStringLiteral("/in/2024年5月 出差杭州 住宿费 发票 %1 已报销.pdf").arg(digital);
    const QString seller = QStringLiteral("杭州西湖区样本国际酒店管理服务有限公司第一分公司");
    InvoiceFields fields = InvoiceQr::read(QStringLiteral("01,04,031001900111,12345678,98765.43,20240520,,"));
    QVERIFY(fields.correct(InvoiceFields::Field::SellerName, seller));
    // A long total and a long number test the columns that may not be elided.
    QVERIFY(fields.correct(InvoiceFields::Field::Total, QStringLiteral("99999.99")));
    // Minute 41 is later than the records of init(), so this invoice is row 0 in the checks below.
    const qint64 run = blockingWait(_store->beginRun({at(40), RunMode::Print, "office"}));
    blockingWait(_store->recordBatch({run,
                                      at(41),
                                      InvoiceOutcome::Printed,
                                      "office",
                                      "批次_1",
                                      {{path, QString(64, 'e'), {600, 400}, QString(), fields}}}));
    open();
    const QTreeView* view = _page->view();
    // Starting at 800 hides columns first, so at 1024 and 1400 the check also covers their coming
    // back.
    for (const int step : {800, width}) {
        _page->resize(step, 720);
        // Equal lengths mean that the columns fill the viewport with no gap and no overflow.
        // Polled, since the layout may follow the resize later.
        QTRY_COMPARE(view->header()->length(), view->viewport()->width());
    }
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    // Checks both ways: the listed columns are hidden and the others are visible.
    for (int column = 0; column < HistoryModel::ColumnCount; ++column)
        QCOMPARE(view->isColumnHidden(column), hidden.contains(column));

    const QAbstractItemModel* model = view->model();
    // The cell shows the file's name, the tooltip the whole path with its folder.
    QCOMPARE(model->index(0, fileColumn).data(Qt::ToolTipRole).toString(), path);
    QCOMPARE(model->index(0, HistoryModel::SellerColumn).data(Qt::ToolTipRole).toString(), seller);
    const QFontMetrics metrics(view->font());
    for (const int column :
         {numberColumn, int(HistoryModel::DateColumn), totalColumn, int(HistoryModel::TimeColumn)}) {
        const QString text = model->index(0, column).data().toString();
        // Strictly wider than the text, since a cell also needs some room around it.
        QVERIFY2(view->columnWidth(column) > metrics.horizontalAdvance(text), qPrintable(text));
    }
    for (const int column : {fileColumn, int(HistoryModel::SellerColumn)})
        QVERIFY2(view->columnWidth(column) >= 100, qPrintable(QString::number(view->columnWidth(column))));
}

// The test shows widgets, so it needs the main function that creates a QApplication. The moc
// output is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestHistoryPage)
#include "tst_history_page.moc"
