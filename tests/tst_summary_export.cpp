/*
 * Checks the invoice summary as CSV bytes, as an Excel workbook and as a printable PDF. Each test
 * builds an InvoiceSummary from fields read out of sample text or QR strings, has it written, and
 * reads the result back by other means: string splitting, the unzip program with pattern matching
 * on the XML, or QPdfDocument's text extraction. The workbook test therefore needs unzip on the
 * search path. The expected sums follow from the three sample invoices or, for the PDF, from the
 * summary itself.
 */
#include "SummaryExport.h"
#include "summary/SummarySheet.h"
#include "invoices/InvoiceQr.h"
#include "invoices/InvoiceText.h"
#include "invoices/Money.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace tessavo;

namespace {

// Three invoices: a digital one read from its text, a classic one from its QR (no tax, no seller), one
// read not at all. The seller's name would be a formula to a spreadsheet.
InvoiceSummary threeInvoices() {
    const InvoiceFields digital = InvoiceText::read(QStringLiteral(
        "电子发票（普通发票）\n发票号码：19481025325989666115\n开票日期：2024年05月20日\n销售方信息\n"
        "名称：=HYPERLINK(\"x\"),杭州样本服务有限公司\n合计 ¥1,886.79 ¥113.21\n（小写）¥2,000.00"));
    const InvoiceFields classic = InvoiceQr::read(
        QStringLiteral("01,10,031001900111,12345678,0.10,20191210,12345678901234567890,A1B2"));
    return InvoiceSummary({digital, classic, InvoiceFields()});
}

// One member of a ZIP archive, read by unzip: an independent reader of what libxlsxwriter wrote.
QString unzipped(const QString& archive, const QString& member) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    // A program that cannot start, runs past 30 seconds or ends with an error, as for a missing
    // member, gives an empty string, on which the checks of the text fail.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// The cell `ref` of a worksheet's XML, as written: <c r="B2" …>…</c>.
QString cell(const QString& sheet, const QString& ref) {
    // The closing quote after the reference keeps B2 from matching B20. The lazy quantifier
    // matters for an empty, self-closing cell: a greedy one would swallow the slash, take the bare
    // closing bracket and run on to the end tag of a later cell.
    const QRegularExpression pattern(QStringLiteral("<c r=\"%1\"[^>]*?(?:/>|>.*?</c>)").arg(ref));
    return pattern.match(sheet).captured(0);
}

} // namespace

class TestSummaryExport : public QObject {
    Q_OBJECT

private slots:
    void csv();
    void xlsx();
    void writeByEnding_data();
    void writeByEnding();
    void sheet_data();
    void sheet();
};

void TestSummaryExport::csv() {
    const QByteArray bytes = SummaryExport::csv(threeInvoices());
    // The UTF-8 byte order mark lets Excel recognise the encoding; it takes three bytes, which
    // mid(3) drops before decoding.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 6); // header, three invoices, totals, and the empty rest after the last CR LF
    QCOMPARE(lines[0], QStringLiteral("序号,发票号码,开票日期,类型,销售方,金额,税额,价税合计"));
    // A field with quotes is put in quotes with each inner quote doubled, so the number reads back
    // as ="19481025325989666115". That formula makes a spreadsheet keep all 20 digits as text,
    // where a number would keep about 15. The seller begins with =, so an apostrophe goes before
    // it to stop it from being run as a formula.
    QCOMPARE(lines[1],
             QStringLiteral("1,\"=\"\"19481025325989666115\"\"\",2024-05-20,电子发票（普通发票）,"
                            "\"'=HYPERLINK（\"\"x\"\"）,杭州样本服务有限公司\",1886.79,113.21,2000.00"));
    QCOMPARE(lines[2], QStringLiteral("2,\"=\"\"12345678\"\"\",2019-12-10,增值税普通发票,,0.10,,"));
    QCOMPARE(lines[3], QStringLiteral("3,,,,,,,"));
    // Only known values are added: 1886.79 + 0.10 gives 1886.89, while tax and total come from the
    // first invoice alone.
    QCOMPARE(lines[4], QStringLiteral("合计,3 张,,,,1886.89,113.21,2000.00"));
}

void TestSummaryExport::xlsx() {
    // The third invoice, read not at all, gets a seller typed with an escape sequence and XML's own
    // characters: the workbook must stay well-formed XML.
    const InvoiceSummary three = threeInvoices();
    QList<InvoiceFields> invoices;
    for (const InvoiceSummary::Row& row : three.rows())
        invoices.append(row.fields);
    QVERIFY(invoices[2].correct(InvoiceFields::Field::SellerName, QStringLiteral("\x1B[31m<b>&amp;")));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("汇总.xlsx"));
    QCOMPARE(SummaryExport::write(InvoiceSummary(invoices), path), std::nullopt);
    const QString sheet = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString strings = unzipped(path, QStringLiteral("xl/sharedStrings.xml"));
    const QString styles = unzipped(path, QStringLiteral("xl/styles.xml"));
    QVERIFY2(!sheet.isEmpty() && !strings.isEmpty(), "not a workbook unzip can read");
    // XML 1.0 forbids the escape character U+001B even as a character reference, so a raw one in
    // the strings would end the parse with an error. atEnd() is also true after an error, so the
    // loop stops either way.
    QXmlStreamReader xml(strings);
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(strings.contains(QLatin1String("[31m&lt;b&gt;&amp;amp;")));

    // The number is text, every digit of it; the money is numbers; the unknown tax an empty cell.
    QVERIFY(cell(sheet, QStringLiteral("B2")).contains(QLatin1String("t=\"s\"")));
    // A cell of type s holds an index into the shared strings, so the digits themselves are looked
    // for there.
    QVERIFY(strings.contains(QLatin1String("<t>19481025325989666115</t>")));
    QVERIFY(strings.contains(QStringLiteral("杭州样本服务有限公司")));
    QVERIFY(cell(sheet, QStringLiteral("H2")).contains(QLatin1String("<v>2000</v>")));
    QVERIFY(!cell(sheet, QStringLiteral("H2")).contains(QLatin1String("t=\"")));
    QVERIFY(cell(sheet, QStringLiteral("F3")).contains(QLatin1String("<v>0.1</v>")));
    QVERIFY(!cell(sheet, QStringLiteral("G3")).contains(QLatin1String("<v>")));
    // 2019-12-10 as Excel's day number.
    QVERIFY(cell(sheet, QStringLiteral("C3")).contains(QLatin1String("<v>43809</v>")));
    // The totals: formulas over the three rows, carrying their values.
    QCOMPARE(cell(sheet, QStringLiteral("H5")).contains(QLatin1String("<f>SUM(H2:H4)</f><v>2000</v>")), true);
    // The stored value beside the formula is 1886.79 + 0.10; a reader that does not recalculate
    // shows it as it is.
    QCOMPARE(cell(sheet, QStringLiteral("F5")).contains(QLatin1String("<f>SUM(F2:F4)</f><v>1886.89</v>")),
             true);
    QVERIFY(sheet.contains(QLatin1String("state=\"frozen\"")));
    QVERIFY(sheet.contains(QLatin1String("topLeftCell=\"A2\"")));
    QVERIFY(styles.contains(QStringLiteral("formatCode=\"¥#,##0.00\"")));
    QVERIFY(strings.contains(QStringLiteral("合计 ¥2,000.00（2 张未识别金额）")));
}

void TestSummaryExport::writeByEnding_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start"); // empty: the write fails

    QTest::addRow("csv") << "claim.csv" << QByteArray("\xEF\xBB\xBF");
    QTest::addRow("CSV in capitals") << "CLAIM.CSV" << QByteArray("\xEF\xBB\xBF");
    QTest::addRow("xlsx") << "claim.xlsx" << QByteArray("PK\x03\x04");
    QTest::addRow("a folder that does not exist") << "missing/claim.csv" << QByteArray();
}

void TestSummaryExport::writeByEnding() {
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    const std::optional<QString> error = SummaryExport::write(threeInvoices(), path);
    QFile written(path);
    if (start.isEmpty()) {
        QVERIFY(error.has_value());
        QVERIFY(error->contains(path));
        QVERIFY(!written.exists());
        return;
    }
    QCOMPARE(error, std::nullopt);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.read(start.size()), start);
}

void TestSummaryExport::sheet_data() {
    QTest::addColumn<int>("invoices");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("amount"); // of each invoice

    QTest::addRow("none") << 0 << 1 << "1.00";
    QTest::addRow("three") << 3 << 1 << "1.00";
    QTest::addRow("sums too wide for their cells, set smaller, never cut") << 3 << 1 << "9999999999999.99";
    // A full page still has room for the totals row, the plan sentence and the signature words;
    // one invoice more moves them to a second page.
    QTest::addRow("a full page") << SummarySheet::rowsPerPage << 1 << "1.00";
    QTest::addRow("one more") << SummarySheet::rowsPerPage + 1 << 2 << "1.00";
}

void TestSummaryExport::sheet() {
    QFETCH(int, invoices);
    QFETCH(int, pages);
    QFETCH(QString, amount);
    QList<InvoiceFields> fields;
    for (int i = 0; i < invoices; ++i) {
        fields.append(InvoiceQr::read(QStringLiteral("01,32,,243120000000%1,%2,20240520,,")
                                          .arg(QString::number(10000000 + i), amount)));
    }
    // last() needs a list that is not empty. Dropping one total puts an invoice without a known
    // total into every case that has invoices.
    if (invoices > 0)
        fields.last().totalFen.reset();
    const InvoiceSummary summary(fields);

    QByteArray bytes = SummarySheet::pdf(summary);
    // The document reads from the buffer and the buffer from bytes, so both are declared before it
    // and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QCOMPARE(document.status(), QPdfDocument::Status::Ready);
    QCOMPARE(document.pageCount(), pages);
    QCOMPARE(document.pagePointSize(0).toSize(), QSize(595, 842));

    // PDFium names some glyphs of the CJK font by their Kangxi radicals ("⾦额"), as on real invoices.
    const QString first = document.getAllText(0).text().normalized(QString::NormalizationForm_KC);
    const QString last = document.getAllText(pages - 1).text().normalized(QString::NormalizationForm_KC);
    QVERIFY(first.contains(QStringLiteral("发票汇总表")));
    QVERIFY(first.contains(QStringLiteral("价税合计")));
    // Normalization also turns full-width signs such as ： and （ into their ASCII forms, so the
    // expected words have to pass through it as well or they would not be found.
    const auto plain = [](const QString& words) { return words.normalized(QString::NormalizationForm_KC); };
    QVERIFY(first.contains(plain(summary.countSentence())));
    if (invoices > 0) {
        QVERIFY(first.contains(QStringLiteral("24312000000010000000")));
        QVERIFY(last.contains(QStringLiteral("243120000000%1").arg(10000000 + invoices - 1)));
    }
    // The totals row, every sum whole.
    const QString sums = QStringList{QRegularExpression::escape(Money::display(summary.amountFen())),
                                     QRegularExpression::escape(Money::display(summary.taxFen())),
                                     QRegularExpression::escape(Money::display(summary.totalFen()))}
                             .join(QStringLiteral("\\s+"));
    // Extracted text may part the cells by spaces or line breaks, hence \s+ between them. The sums
    // are escaped because a bare . would match any character.
    const QRegularExpression totals(QStringLiteral("合计\\s+%1 张\\s+").arg(invoices) + sums);
    QVERIFY2(last.contains(totals), qPrintable(last));
    for (const QString& words : {summary.planSentence(), QStringLiteral("报销人"), QStringLiteral("审核"),
                                 QStringLiteral("日期："), Money::display(summary.totalFen())}) {
        QVERIFY2(last.contains(plain(words)), qPrintable(words));
        // With a single page, first and last are the same text, so this can only be asked of
        // longer summaries.
        if (pages > 1)
            QVERIFY2(!first.contains(plain(words)), qPrintable(words));
    }
}

QTEST_MAIN(TestSummaryExport)
#include "tst_summary_export.moc"
