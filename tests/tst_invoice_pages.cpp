/*
 * Follows an invoice PDF to its fields. invoicePdf makes the PDF from a QR payload and lines of
 * text, read opens it, and InvoicePageFields::read gets page 1's text together with a render that
 * the QR can be read from. The rows supply both sources, one of them, or neither in a usable form,
 * which shows what each contributes. Results are compared by position, so the expected lists have
 * to follow the order of InvoiceFields::Field.
 */
#include "InvoicePageFields.h"
#include "support/InvoicePdf.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QTest>

using namespace tessavo;
using Field = InvoiceFields::Field;

namespace {

using Words = tessavo::testing::InvoiceWords;
using tessavo::testing::invoicePdf;
// Both lists are filled before main runs, so before an application object exists.
const QStringList classicLines = tessavo::testing::classicInvoiceLines();
const QStringList digitalLines = tessavo::testing::digitalInvoiceLines();

} // namespace

class TestInvoicePages : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void TestInvoicePages::read_data() {
    QTest::addColumn<QByteArray>("pdf");
    // kind, code, number, date, buyer, buyer id, seller, seller id, amount, tax, total
    QTest::addColumn<QStringList>("fields");

    // The payload's 283.02 is the amount before tax here, not the total: 283.02 + 16.98 = 300.00.
    // The next row's payload carries the total instead, 2000.00 = 1886.79 + 113.21.
    QTest::addRow("classic VAT with a QR")
        << invoicePdf(QStringLiteral("01,04,031001900111,12345678,283.02,20191210,12345678901234567890,A1B2"),
                      classicLines)
        << QStringList{"增值税普通发票",
                       "031001900111",
                       "12345678",
                       "2019-12-10",
                       "上海示例科技有限公司",
                       "913101157654321098",
                       "北京样本餐饮有限公司",
                       "110105123456789",
                       "283.02",
                       "16.98",
                       "300.00"};
    QTest::addRow("digital with a QR")
        << invoicePdf(QStringLiteral("01,31,,24312000000012345678,2000.00,20240520,,B0E4"), digitalLines)
        << QStringList{"电子发票（增值税专用发票）",
                       "",
                       "24312000000012345678",
                       "2024-05-20",
                       "上海示例科技有限公司",
                       "",
                       "杭州样本服务有限公司",
                       "",
                       "1886.79",
                       "113.21",
                       "2000.00"};
    // The URL counts the total in hundredths, so 31800 becomes 318.00. The words on the page add
    // nothing, not even a kind.
    QTest::addRow("a QR with a verification URL, a text of other words")
        << invoicePdf(QStringLiteral("https://bcfp.example.gov.cn/verify/scan?bill_num=87654321&bill_code="
                                     "144031909110&total_amount=31800"),
                      {QStringLiteral("深圳电子普通发票"), QStringLiteral("合计金额 叁佰壹拾捌元整")})
        << QStringList{"", "144031909110", "87654321", "", "", "", "", "", "", "", "318.00"};
    // The lines are the same as in the row above, yet the parties, amount and tax stay empty
    // because outlines leave no text to extract. Kind, number, date and total come from the
    // payload.
    QTest::addRow("words as outlines: the QR alone serves")
        << invoicePdf(QStringLiteral("01,32,,24312000000012345678,2000.00,20240520,,B0E4"), digitalLines,
                      Words::Outlines)
        << QStringList{"电子发票（普通发票）",
                       "",
                       "24312000000012345678",
                       "2024-05-20",
                       "",
                       "",
                       "",
                       "",
                       "",
                       "",
                       "2000.00"};
    QTest::addRow("no QR at all: the text alone serves") << invoicePdf(QString(), digitalLines)
                                                         << QStringList{"电子发票（增值税专用发票）",
                                                                        "",
                                                                        "24312000000012345678",
                                                                        "2024-05-20",
                                                                        "上海示例科技有限公司",
                                                                        "",
                                                                        "杭州样本服务有限公司",
                                                                        "",
                                                                        "1886.79",
                                                                        "113.21",
                                                                        "2000.00"};
    // The page is full of near misses: an id of eight digits like a classic number, a name label
    // and a sum. None of them may fill a field.
    QTest::addRow("a receipt with a shop's QR is no invoice")
        << invoicePdf(QStringLiteral("https://shop.example.com/member?id=12345678"),
                      {QStringLiteral("某某超市 购物小票"), QStringLiteral("名称：矿泉水 2 x 3.00"),
                       QStringLiteral("合计：¥6.00")})
        << QStringList{"", "", "", "", "", "", "", "", "", "", ""};
}

// The page is opened here as a worker opens it: page 1's text and its render at twice its size.
void TestInvoicePages::read() {
    QFETCH(QByteArray, pdf);
    QFETCH(QStringList, fields);
    // The buffer works on pdf itself and the document reads from the buffer, so both have to
    // outlive the document. Declaring the document last has it destroyed first.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QCOMPARE(document.status(), QPdfDocument::Status::Ready);
    // Two pixels per point, so a page of 595 x 842 points would give 1190 x 1684 pixels.
    const QImage render = document.render(0, (document.pagePointSize(0) * 2).toSize());

    const InvoiceFields read = InvoicePageFields::read(document.getAllText(0).text(), render);
    QStringList values;
    // The cast relies on the Field values running from 0 without gaps, in the order of the table's
    // columns.
    for (int f = 0; f < InvoiceFields::fieldCount; ++f)
        values.append(read.text(static_cast<Field>(f)));
    QCOMPARE(values, fields);
    // Where the QR and the text both name a value, as with the number in the digital row, they
    // have to agree.
    QVERIFY(read.disagreements.isEmpty());
}

QTEST_MAIN(TestInvoicePages)
#include "tst_invoice_pages.moc"
