/*
 * Runs the summary page through its widgets: alone, with a fixed list of invoices and a fake file
 * chooser, and inside the whole application, opened from the file list or from the history. For an
 * export the test sets the chooser's answer, starts the export, waits for it to end and then looks
 * at the message and the folder on disk. Tests of the whole application call startApp() first,
 * which builds preferences, configuration, history and window over a temporary folder. Work that
 * finishes later is awaited with QTRY macros, signal spies or blockingWait().
 */
#include "AppServices.h"
#include "MyApp.h"
#include "async/BlockingWait.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"
#include "history/HistoryStore.h"
#include "home/FileListModel.h"
#include "pages/HistoryPage.h"
#include "pages/HomePage.h"
#include "pages/SummaryPage.h"
#include "summary/SummaryModel.h"
#include "support/FakeFileChooser.h"
#include "support/TestPdf.h"
#include "ui/IconButton.h"
#include "ui/PageStack.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

InvoiceFields invoice(const QString& number, qint64 amount, qint64 tax) {
    InvoiceFields fields;
    fields.number = number;
    fields.date = QDate(2026, 11, 30);
    fields.sellerName = QStringLiteral("北京某某酒店有限公司");
    fields.amountFen = amount;
    fields.taxFen = tax;
    fields.totalFen = amount + tax;
    return fields;
}

// The exports below are checked against the sums of these two: 1931.79 without tax, 113.21 of tax,
// 2045.00 in all.
const QList<SummaryInvoice> twoInvoices = {
    {QStringLiteral("hotel.pdf"), invoice(QStringLiteral("24112000000000000011"), 188679, 11321)},
    {QStringLiteral("taxi.pdf"), invoice(QStringLiteral("24112000000000000012"), 4500, 0)},
};

// A member of a ZIP archive, read by unzip: a reader that shares nothing with the writer.
QString unzipped(const QString& archive, const QString& member) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// The number column of the summary's table, totals row left out.
QStringList numbersShown(const SummaryModel& model) {
    QStringList numbers;
    // row + 1 stops before the last row, the totals, and also keeps an empty model from being
    // read.
    for (int row = 0; row + 1 < model.rowCount(); ++row)
        numbers.append(model.index(row, SummaryModel::Number).data().toString());
    return numbers;
}

} // namespace

class TestSummaryPage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportsInTheFormatOfTheButton_data();
    void exportsInTheFormatOfTheButton();
    void exportFailuresAreToldInChinese_data();
    void exportFailuresAreToldInChinese();
    void nothingToExport();
    void listSummaryOpensFromTheAppBarAndFollowsTheList();
    void runSummaryOpensFromTheHistory();

private:
    void startApp();

    std::unique_ptr<QTemporaryDir> _dir;
    // Shared with the pages: a test sets saveFile or failure on it beforehand and reads
    // suggestedName from it afterwards.
    std::shared_ptr<FakeFileChooser> _chooser;
    std::unique_ptr<PreferencesService> _prefs;
    std::unique_ptr<ConfigService> _config;
    std::shared_ptr<HistoryStore> _history;
    std::unique_ptr<AppServices> _services;
    std::unique_ptr<QMainWindow> _window;
    // Set by startApp() alone, so just the tests that call it may use it.
    HomePage* _home = nullptr;
};

// QTest calls this before each test function and each of its data rows, so no export finds a file
// left by an earlier one.
void TestSummaryPage::init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _chooser = std::make_shared<FakeFileChooser>();
}

void TestSummaryPage::cleanup() {
    // Order matters: the window's pages use the services, those were built from the preferences
    // and the history, and the history's database lies in the folder, which is deleted last.
    _window.reset();
    _services.reset();
    _history.reset();
    _prefs.reset();
    _dir.reset();
}

void TestSummaryPage::startApp() {
    _prefs = std::make_unique<PreferencesService>(_dir->filePath(QStringLiteral("prefs.ini")));
    blockingWait(_prefs->init());
    _config = std::make_unique<ConfigService>(ConfigService::Sources{{}, {}, {}, [](const QString&) {}});
    _history = std::make_shared<HistoryStore>(_dir->filePath(QStringLiteral("history.sqlite")));
    HomePageState::Facilities home;
    home.chooser = _chooser;
    home.history = _history;
    home.maxFileCount = [] { return qint64(100); };
    home.skipDuplicates = true; // as the application: the intake reads each invoice's number
    _services = std::make_unique<AppServices>(AppServices{*_config, *_prefs, home});
    _window = std::make_unique<QMainWindow>();
    _home = MyApp::start(*qApp, *_window, *_services);
    _window->resize(1024, 720);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TestSummaryPage::exportsInTheFormatOfTheButton_data() {
    QTest::addColumn<bool>("excel");
    QTest::addColumn<QString>("name");      // as chosen
    QTest::addColumn<QString>("suggested"); // its ending, as offered

    // The button decides the format: a name typed without its ending, or with the other one, does not.
    QTest::newRow("Excel") << true << "claim.xlsx"
                           << ".xlsx";
    QTest::newRow("Excel without an ending") << true << "claim"
                                             << ".xlsx";
    QTest::newRow("CSV") << false << "claim.csv"
                         << ".csv";
    QTest::newRow("CSV named .xlsx") << false << "claim.xlsx"
                                     << ".csv";
}

void TestSummaryPage::exportsInTheFormatOfTheButton() {
    QFETCH(bool, excel);
    QFETCH(QString, name);
    QFETCH(QString, suggested);

    // The page writes to this very path: a chosen name without an ending is not extended, as the
    // read of the same path below shows.
    const QString path = _dir->filePath(name);
    _chooser->saveFile = path;
    SummaryPage page([] { return twoInvoices; }, QStringLiteral("文件列表中的发票"), _chooser);
    page.show();
    // The spy has to exist before the click, or a quick export's signal would be missed.
    QSignalSpy exported(&page, &SummaryPage::exported);
    QTest::mouseClick(excel ? page.excelButton() : page.csvButton(), Qt::LeftButton);
    // The export may end within the click or later. wait() only hears further signals, so the
    // count is looked at first; otherwise an export already finished would run into the timeout.
    QVERIFY(exported.count() == 1 || exported.wait());
    QVERIFY(_chooser->suggestedName.startsWith(QStringLiteral("汇总表_")));
    QVERIFY(_chooser->suggestedName.endsWith(suggested));
    QCOMPARE(page.message()->text(), QStringLiteral("已导出 2 张发票的汇总表: ") + path);

    const QByteArray bytes = readFile(path);
    if (excel) {
        QVERIFY(bytes.startsWith("PK"));
        const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The amounts as numbers (no t="s": not strings), the total as a formula over the rows.
        QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"H2\"[^>]*><v>2000</v></c>"))),
                 qPrintable(sheet));
        QVERIFY(sheet.contains(
            QRegularExpression(QStringLiteral("<c r=\"H4\"[^>]*><f>SUM\\(H2:H3\\)</f><v>2045</v>"))));
    } else {
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // SkipEmptyParts drops the empty rest after the last line break, which leaves the header,
        // two invoices and the totals.
        const QStringList lines =
            QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(), QStringLiteral("序号,发票号码,开票日期,类型,销售方,金额,税额,价税合计"));
        QCOMPARE(lines.last(), QStringLiteral("合计,2 张,,,,1931.79,113.21,2045.00"));
    }
}

void TestSummaryPage::exportFailuresAreToldInChinese_data() {
    QTest::addColumn<QString>("chosen");  // empty: the user cancels
    QTest::addColumn<QString>("failure"); // the chooser's own, if any
    QTest::addColumn<QString>("message"); // how it starts

    QTest::newRow("cancelled") << ""
                               << ""
                               << "";
    QTest::newRow("chooser fails") << ""
                                   << "没有可用的文件选择器"
                                   << "导出失败: ";
    QTest::newRow("folder gone") << "gone/claim.xlsx"
                                 << ""
                                 << "导出失败: 无法写入汇总表 ";
}

void TestSummaryPage::exportFailuresAreToldInChinese() {
    QFETCH(QString, chosen);
    QFETCH(QString, failure);
    QFETCH(QString, message);

    // When nothing is chosen the chooser stays as init() made it, which stands for a cancelled
    // dialog.
    if (!chosen.isEmpty())
        _chooser->saveFile = _dir->filePath(chosen);
    if (!failure.isEmpty())
        _chooser->failure = failure;
    SummaryPage page([] { return twoInvoices; }, {}, _chooser);
    QSignalSpy exported(&page, &SummaryPage::exported);
    blockingWait(page.exportAs(SummaryExport::Format::Xlsx));
    // startsWith() is true for an empty string whatever the text, so the silent case is asked for
    // on its own.
    QVERIFY(message.isEmpty() ? page.message()->text().isEmpty()
                              : page.message()->text().startsWith(message));
    if (!failure.isEmpty())
        QVERIFY(page.message()->text().contains(failure));
    // The signal tells that an export has ended, not that it succeeded: a failure sends it too, a
    // cancelled dialog does not.
    QCOMPARE(exported.count(), message.isEmpty() ? 0 : 1);
    // No half-written file may stay behind. The listing can be compared with an empty one because
    // this test does not call startApp(), whose history database lies in the same folder.
    QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void TestSummaryPage::nothingToExport() {
    QList<SummaryInvoice> invoices;
    // The list is captured by reference, so the page sees the change when refresh() calls the
    // function again.
    SummaryPage page([&invoices] { return invoices; }, {}, _chooser);
    QVERIFY(!page.excelButton()->isEnabled() && !page.csvButton()->isEnabled());
    QCOMPARE(page.totals()->text(), QStringLiteral("没有发票"));
    invoices = twoInvoices;
    page.refresh();
    QVERIFY(page.excelButton()->isEnabled() && page.csvButton()->isEnabled());
    QCOMPARE(page.totals()->text(), QStringLiteral("2 张发票 · 合计 ¥2,045.00"));
    QCOMPARE(page.table()->model()->rowCount(), 3);
}

void TestSummaryPage::listSummaryOpensFromTheAppBarAndFollowsTheList() {
    startApp();
    const QStringList numbers = {QStringLiteral("24112000000000000021"),
                                 QStringLiteral("24112000000000000022")};
    QStringList paths;
    for (const QString& number : numbers) {
        // The files are named by the last two digits, 21.pdf and 22.pdf. Only the number is
        // written in them, so the summary later counts both totals as unread.
        paths.append(_dir->filePath(number.right(2) + QStringLiteral(".pdf")));
        writeFile(paths.last(), makeInvoicePdf({420, 297}, QStringLiteral("发票号码：") + number));
    }
    // Not on the claim: a file the run cannot read.
    const QString broken = _dir->filePath(QStringLiteral("broken.pdf"));
    writeFile(broken, "%PDF-1.4 not really");
    // Both intakes run to their end before the test tears the window down.
    QSignalSpy handled(&_home->state(), &HomePageState::dropHandled);
    _home->state().dropPaths({paths.first(), broken});
    FileListModel& list = _home->state().fileList();
    QTRY_COMPARE(list.rowCount(), 2);
    // The verdict is awaited before the summary opens, so that the missing row there is due to the
    // unreadable file and not to a check still under way.
    QTRY_COMPARE(list.checks().at(1).verdict, FileCheck::Verdict::Unreadable);

    QTest::mouseClick(_home->summaryButton(), Qt::LeftButton);
    // QPointer turns null when the page is deleted, which is how the way back is checked below.
    QPointer<SummaryPage> page = _window->findChild<SummaryPage*>();
    QVERIFY(page && page->isVisible());
    QVERIFY(!_home->isVisible());
    QTRY_COMPARE(numbersShown(page->model()), numbers.mid(0, 1));

    // A file that joins the list while the summary is shown joins the summary.
    _home->state().dropPaths({paths.last()});
    QTRY_COMPARE(numbersShown(page->model()), numbers);
    QCOMPARE(page->totals()->text(), QStringLiteral("2 张发票 · 合计 ¥0.00（2 张未识别金额）"));

    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!page);
    QVERIFY(_home->isVisible());
    QTRY_COMPARE(handled.count(), 2);
}

void TestSummaryPage::runSummaryOpensFromTheHistory() {
    startApp();
    // Times are fixed in UTC, so the order of the two runs depends neither on the clock nor on the
    // time zone.
    const auto at = [](int minute) { return QDateTime(QDate(2026, 12, 10), QTime(6, minute), Qt::UTC); };
    const qint64 older = blockingWait(_history->beginRun({at(10), RunMode::Print, "office"}));
    // The records carry a key and no fields, so the summary has to take its numbers from the keys.
    blockingWait(
        _history->recordBatch({older,
                               at(11),
                               InvoiceOutcome::Printed,
                               "office",
                               "批次_1",
                               {{"/in/old.pdf", QString(64, 'a'), {300, 400}, "24112000000000000031"}}}));
    const qint64 newer = blockingWait(_history->beginRun({at(20), RunMode::Print, "office"}));
    blockingWait(
        _history->recordBatch({newer,
                               at(21),
                               InvoiceOutcome::Printed,
                               "office",
                               "批次_1",
                               {{"/in/a.pdf", QString(64, 'b'), {300, 400}, "24112000000000000041"},
                                {"/in/b.pdf", QString(64, 'c'), {300, 400}, "044001900111:12345678"}}}));

    QTest::mouseClick(_home->historyButton(), Qt::LeftButton);
    QPointer<HistoryPage> history = _window->findChild<HistoryPage*>();
    QVERIFY(history);
    // One row for each recorded invoice: one of the older run and two of the newer.
    QTRY_COMPARE(history->view()->model()->rowCount(), 3);
    QVERIFY(!history->summaryButton()->isEnabled());
    // The newer run, shown first, by its row's menu: its own invoices.
    history->selectRunOf(0);
    QVERIFY(history->summaryButton()->isEnabled());
    QTest::mouseClick(history->summaryButton(), Qt::LeftButton);

    auto* stack = _window->findChild<PageStack*>();
    QPointer<SummaryPage> page = qobject_cast<SummaryPage*>(stack->top());
    QVERIFY(page && page->isVisible());
    // The older run's number, ending in 31, must not appear. The second key splits at the colon:
    // 12345678 is shown and the code stays in the fields.
    QCOMPARE(numbersShown(page->model()), (QStringList{"24112000000000000041", "12345678"}));
    QCOMPARE(page->model().invoices().at(1).fields.code, QStringLiteral("044001900111"));
    QCOMPARE(page->model().invoices().at(0).fileName, QStringLiteral("a.pdf"));

    // Back to the history, as it was left.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!page);
    // The same history page object is on top again, not a new one.
    QCOMPARE(stack->top(), history.data());
}

QTEST_MAIN(TestSummaryPage)
#include "tst_summary_page.moc"
