/*
 * Builds a folder of sample invoice PDFs once, then runs the tessavo-impose program on it as a
 * separate process and compares what it prints and writes. Both data-driven tests read the same
 * "in" folder, and impose() starts the program in the temporary folder, so the paths in the
 * expected lines are relative. The summary rows write to different output folders, "out" and
 * "each", because the temporary folder lives as long as the test object.
 */
#include "support/Headless.h"
#include "support/InvoicePdf.h"
#include "support/TestPdf.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// The defaults are what impose() returns after a timeout or a crash. No test expects exit code -1,
// so such a run fails at the first check.
struct Run {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

} // namespace

// tessavo-impose reading invoices: --list prints what a run would place, --summary writes the claim's
// summary of what it placed. The invoices are made here: a QR code and a text layer with labels.
class TestCliFields : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listPrintsOneLinePerInvoicePage_data();
    void listPrintsOneLinePerInvoicePage();
    void summaryWritesTheInvoicesPlaced_data();
    void summaryWritesTheInvoicesPlaced();
    void listTakesNoOutputOptions();

private:
    Run impose(const QStringList& args);
    QTemporaryDir _dir;
};

void TestCliFields::initTestCase() {
    QVERIFY(_dir.isValid());
    // The amount in this QR, 283.02, is the one before tax. The expected total of 300.00 is 283.02
    // + 16.98, so it cannot come from that QR field alone.
    writeFile(_dir.filePath("in/1 classic.pdf"),
              invoicePdf(QStringLiteral("01,04,031001900111,12345678,283.02,20191210,12345678901234567890,A1B2"),
                         classicInvoiceLines()));
    // Here the QR carries the total instead: 2000.00 = 1886.79 + 113.21. The expected lines rely
    // on the program treating the two kinds differently.
    writeFile(_dir.filePath("in/2 digital.pdf"),
              invoicePdf(QStringLiteral("01,31,,24312000000012345678,2000.00,20240520,,B0E4"),
                         digitalInvoiceLines()));
    // The same digital invoice saved again: other bytes, the same number, and only its QR to read.
    writeFile(_dir.filePath("in/3 digital again.pdf"),
              invoicePdf(QStringLiteral("01,31,,24312000000012345678,2000.00,20240520,,B0E4"),
                         digitalInvoiceLines(), InvoiceWords::Outlines));
    // Pages without a QR or text must still get a line, with the invoice fields empty.
    writeFile(_dir.filePath("in/4 blank.pdf"), makePdf({{300, 400}}));
    writeFile(_dir.filePath("in/5 two pages.pdf"), makePdf({{300, 400}, {300, 400}}));
    // Two invoices in one file, their text drawn as outlines: each page's own QR alone serves.
    writeFile(_dir.filePath("in/6 two invoices.pdf"),
              invoicePdf({InvoicePage{QStringLiteral("01,32,,24312000000055555555,88.00,20240301,,E5F6"),
                                      digitalInvoiceLines(), InvoiceWords::Outlines},
                          InvoicePage{QStringLiteral("01,32,,24312000000087654321,150.00,20240601,,C3D4"),
                                      digitalInvoiceLines(), InvoiceWords::Outlines}}));
}

// The caller's paths are resolved against the temporary folder. Results are split into lines
// without the empty ones, so the newline at the end adds no entry.
Run TestCliFields::impose(const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(_dir.path());
    process.setProcessEnvironment(headlessEnvironment());
    process.start(QStringLiteral(TESSAVO_IMPOSE), args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
            QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts)};
}

void TestCliFields::listPrintsOneLinePerInvoicePage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lines");

    // Ten columns separated by tabs. A blank page keeps its eight empty fields, so the column
    // positions hold on each line.
    const QString header = QStringLiteral("file\tpage\tkind\tnumber\tdate\tseller\tbuyer\tamount\ttax\ttotal");
    const QString classic = QStringLiteral("in/1 classic.pdf\t1\t增值税普通发票\t12345678\t2019-12-10\t北京样本餐饮有限公司\t"
                                           "上海示例科技有限公司\t283.02\t16.98\t300.00");
    const QString digital = QStringLiteral("in/2 digital.pdf\t1\t电子发票（增值税专用发票）\t24312000000012345678\t"
                                           "2024-05-20\t杭州样本服务有限公司\t上海示例科技有限公司\t1886.79\t113.21\t2000.00");
    const QString blank = QStringLiteral("in/4 blank.pdf\t1\t\t\t\t\t\t\t\t");
    // By default the two files with two pages give no line, and neither does the second copy of
    // the digital invoice.
    QTest::addRow("multi-page files skipped")
        << QStringList{"--list", "in"} << QStringList{header, classic, digital, blank};
    // For the file with two invoices only number, date and total are filled, as its text is
    // outlines and the QR holds no names, amount before tax or tax.
    QTest::addRow("each page an invoice")
        << QStringList{"--list", "--multi-page=each", "in"}
        << QStringList{header,
                       classic,
                       digital,
                       blank,
                       QStringLiteral("in/5 two pages.pdf\t1\t\t\t\t\t\t\t\t"),
                       QStringLiteral("in/5 two pages.pdf\t2\t\t\t\t\t\t\t\t"),
                       QStringLiteral("in/6 two invoices.pdf\t1\t电子发票（普通发票）\t24312000000055555555\t"
                                      "2024-03-01\t\t\t\t\t88.00"),
                       QStringLiteral("in/6 two invoices.pdf\t2\t电子发票（普通发票）\t24312000000087654321\t"
                                      "2024-06-01\t\t\t\t\t150.00")};
}

void TestCliFields::listPrintsOneLinePerInvoicePage() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    const Run run = impose(args);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err.join('\n')));
    QCOMPARE(run.out, lines);
    // The copy is known by its number, as a run would know it.
    QVERIFY2(run.err.filter(QStringLiteral("重复: 3 digital again.pdf")).size() == 1,
             qPrintable(run.err.join('\n')));
}

void TestCliFields::summaryWritesTheInvoicesPlaced_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("totalLine");
    QTest::addColumn<int>("invoices");
    // The first row adds 300.00 + 2000.00 = 2300.00 over three pages, one of them blank. The
    // second adds 88.00 and 150.00 to reach 2538.00, over 3 + 2 + 2 = 7 pages, three of them
    // blank.
    QTest::addColumn<QString>("total");
    // The blank page is placed too, with no amount to add.
    QTest::addRow("multi-page files skipped")
        << QStringList() << "out"
        << "合计: 3 张发票，¥2,300.00（1 张未识别金额）" << 3 << "2300.00";
    // Each page of a file is an invoice of its own: the two blank pages, and the two invoices with their
    // own amounts.
    QTest::addRow("each page an invoice") << QStringList{"--multi-page=each"} << "each"
                                          << "合计: 7 张发票，¥2,538.00（3 张未识别金额）" << 7 << "2538.00";
}

void TestCliFields::summaryWritesTheInvoicesPlaced() {
    QFETCH(QStringList, options);
    QFETCH(QString, out);
    QFETCH(QString, totalLine);
    QFETCH(int, invoices);
    QFETCH(QString, total);
    const Run run = impose(options + QStringList{"-o", out, "--summary", out + "/summary.csv", "in"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err.join('\n')));
    // Must come before constLast(), which needs a list that is not empty.
    QVERIFY(!run.err.isEmpty());
    QVERIFY2(run.err.constLast().endsWith(totalLine), qPrintable(run.err.constLast()));
    QFile csv(_dir.filePath(out + "/summary.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The file has to begin with the UTF-8 byte order mark. Its three bytes are cut off before the
    // text is split, or they would stay in front of the header and break its comparison.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList rows = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header and the totals row come on top of the invoices: 3 invoices make 5 rows. This
    // check also protects the indexing of rows below.
    QCOMPARE(rows.size(), invoices + 2);
    QCOMPARE(rows[0], QStringLiteral("序号,发票号码,开票日期,类型,销售方,金额,税额,价税合计"));
    // The number is written as the formula ="12345678", with its quotes doubled as CSV requires,
    // so that a spreadsheet keeps it as text. A number of 20 digits would otherwise lose its last
    // digits.
    QVERIFY2(
        rows[1].startsWith(QStringLiteral(
            "1,\"=\"\"12345678\"\"\",2019-12-10,增值税普通发票,北京样本餐饮有限公司,283.02,16.98,300.00")),
        qPrintable(rows[1]));
    // Only the two ends of the totals row are compared, the count and the grand total.
    QVERIFY2(rows.last().startsWith(QStringLiteral("合计,%1 张").arg(invoices)), qPrintable(rows.last()));
    QVERIFY2(rows.last().endsWith("," + total), qPrintable(rows.last()));
}

// A wrong combination of options is a usage error: exit code 2, and nothing on standard output
// that a script could take for a listing.
void TestCliFields::listTakesNoOutputOptions() {
    const Run run = impose({"--list", "-o", "out", "in"});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QStringList());
}

QTEST_MAIN(TestCliFields)
#include "tst_cli_fields.moc"
