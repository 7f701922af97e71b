/*
 * Feeds page texts to InvoiceNumber::find and compares the key it returns. The expected key is the
 * bare 20-digit number of a digital invoice, or a classic invoice's code and 8-digit number joined
 * by a colon, as in 031001900111:12345678. Text that leaves the number in doubt has to give an
 * empty key. find_data fills the table and Qt Test runs find once per row, so a new layout needs
 * only a new row.
 */
#include "invoices/InvoiceNumber.h"

#include <QTest>

using namespace tessavo;

class TestInvoiceNumber : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with find by the _data suffix, so the two have to be renamed together.
    void find_data();
    void find();
};

void TestInvoiceNumber::find_data() {
    QTest::addColumn<QString>("text"); // page 1's text as the text extraction gives it
    QTest::addColumn<QString>("key");

    // A digital invoice, its header and parties: the 18-character taxpayer numbers, the date, the amounts
    // and the 20-digit number all stand in the text.
    const QString digitalBody = QStringLiteral(
        "\n开票日期：2024年05月20日\n"
        "购买方信息 名称：上海示例科技有限公司\n统一社会信用代码/纳税人识别号：91310115MA1K4ABC12\n"
        "销售方信息 名称：杭州样本服务有限公司\n统一社会信用代码/纳税人识别号：913301061234567890\n"
        "项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额\n"
        "*信息技术服务*技术服务费 次 1 1886.79 1886.79 6% 113.21\n"
        "合 计 ¥1886.79 ¥113.21\n价税合计（大写） 贰仟元整 （小写）¥2000.00\n开票人：张三");
    QTest::addRow("digital, full-width colon")
        << QStringLiteral("电子发票（增值税专用发票）\n发票号码：24312000000012345678") + digitalBody
        << "24312000000012345678";
    QTest::addRow("digital, digits on the next line")
        << QStringLiteral("电子发票（普通发票）\n发票号码：\n24312000000012345678") + digitalBody
        << "24312000000012345678";
    QTest::addRow("digital, label spaced out, ideographic spaces")
        << QStringLiteral("电子发票（普通发票）\n发 票 号 码　：　24312000000012345678") + digitalBody
        << "24312000000012345678";
    // The key is expected in ASCII digits, so matching full-width ones is not enough: they have to
    // be converted too.
    QTest::addRow("digital, full-width digits")
        << QStringLiteral("发票号码：２４３１２０００００００１２３４５６７８") + digitalBody
        << "24312000000012345678";
    QTest::addRow("digital, number ends the text")
        << QStringLiteral("发票号码:24312000000012345678") << "24312000000012345678";
    // Both numbers follow the same label, and the confirmation number between them also has 20
    // digits. Taking the first labelled match would return the cancelled invoice's
    // 24312000000012345678.
    QTest::addRow("digital, a red-letter invoice citing the one it cancels first")
        << QStringLiteral(
               "备注：对应蓝字发票号码：24312000000012345678 红字发票信息确认单编号：44012345678912345678\n"
               "发票号码：24312000000099999999") +
               digitalBody
        << "24312000000099999999";

    // A classic VAT e-invoice: the 12-digit machine number and the check code in groups must not pass for
    // the code.
    const QString classicBody = QStringLiteral(
        "\n开票日期：2019年12月10日\n校 验 码：12345 67890 12345 67890\n机器编号：499099774396\n"
        "名 称：上海示例科技有限公司\n纳税人识别号：91310115MA1K4ABC12\n"
        "货物或应税劳务、服务名称 规格型号 单位 数量 单价 金额 税率 税额\n"
        "*餐饮服务*餐费 1 283.02 283.02 6% 16.98\n价税合计（大写） 叁佰元整 （小写）¥300.00");
    QTest::addRow("classic, 12-digit code")
        << QStringLiteral("上海增值税电子普通发票\n发票代码：031001900111\n发票号码：12345678") + classicBody
        << "031001900111:12345678";
    // The key puts the code first whatever the order on the page, and it keeps the number's
    // leading zero, so the number has to stay text.
    QTest::addRow("classic, 10-digit code, number first, half-width colons")
        << QStringLiteral("上海增值税专用发票\n发票号码: 01234567 发票代码: 3100191130") + classicBody
        << "3100191130:01234567";
    QTest::addRow("classic, labels and digits on separate lines")
        << QStringLiteral("发票代码：\n031001900111\n发票号码：\n12345678") + classicBody
        << "031001900111:12345678";
    QTest::addRow("classic, red-letter invoice citing the cancelled one first")
        << QStringLiteral("备注：对应正数发票代码:031001900111号码:12345678\n发票代码：031001900222\n"
                          "发票号码：87654321") +
               classicBody
        << "031001900222:87654321";
    QTest::addRow("classic, number without its code")
        << QStringLiteral("发票号码：12345678") + classicBody << QString();
    QTest::addRow("classic, code of 11 digits")
        << QStringLiteral("发票代码：03100190011\n发票号码：12345678") << QString();
    // A match that stopped after eight digits would pass off 12345678 as the number; the run of
    // digits has to end there.
    QTest::addRow("classic, number of 9 digits")
        << QStringLiteral("发票代码：031001900111\n发票号码：123456789") << QString();

    QTest::addRow("number of 21 digits")
        << QStringLiteral("发票号码：243120000000123456789") + digitalBody << QString();
    // The label is only the tail of a longer one that refers to another invoice, so the number
    // after it does not count.
    QTest::addRow("only a cited number") << QStringLiteral("原发票号码：24312000000012345678") << QString();
    QTest::addRow("20-digit taxpayer number, dates and amounts, no label")
        << QStringLiteral("纳税人识别号：12345678901234567890\n开票日期：2024年05月20日\n合计 ¥2000.00\n"
                          "订单号 24312000000012345678")
        << QString();
    // Real digital invoices: their issuing platform draws the header's labels first, their values after.
    QTest::addRow("digital, labels first, values after")
        << QStringLiteral("电子发票（普通发票）\r\n发票号码：\r\n开票日期：\r\n25437000000297554203\r\n"
                          "2025年01月06日\r\n购买方信息 名称：\r\n统一社会信用代码/纳税人识别号：\r\n")
        << "25437000000297554203";
    // Three runs of 20 digits compete here. Two follow labels of their own, which leaves the one
    // standing alone on its line.
    QTest::addRow("digital, labels first, a confirmation number and a 20-character taxpayer number cited")
        << QStringLiteral("发票号码：\n开票日期：\n红字发票信息确认单编号：44012345678912345678\n"
                          "纳税人识别号：12345678901234567890\n25437000000297554203\n2025年01月06日")
        << "25437000000297554203";
    // Nothing tells which of the two numbers is the invoice's, so no key is expected rather than a
    // guess.
    QTest::addRow("digital, labels first, two candidates")
        << QStringLiteral("发票号码：\n开票日期：\n25437000000297554203\n2025年01月06日\n"
                          "备注：订单 25437000000297554299")
        << QString();
    // The only run of 20 digits is the check code. The label for a code marks the invoice as
    // classic, so that run must not become a digital number.
    QTest::addRow("classic, labels first, a check code of 20 digits unspaced")
        << QStringLiteral("增值税电子普通发票\n发票代码：\n发票号码：\n开票日期：\n校验码：\n031001900111\n"
                          "12345678\n2019年12月10日\n12345678901234567890")
        << QString();
    QTest::addRow("no text") << QString() << QString();
}

void TestInvoiceNumber::find() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(InvoiceNumber::find(text), key);
}

QTEST_GUILESS_MAIN(TestInvoiceNumber)
#include "tst_invoice_number.moc"
