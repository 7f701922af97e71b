/*
 * Runs sample invoice texts and QR payloads through the readers and checks the fields, sources and
 * derived texts that come out. Most tests are pairs: a _data slot fills named rows and its partner
 * runs once for each, comparing all eleven fields as one list of strings. InvoiceText::read and
 * InvoiceQr::read each give an InvoiceFields, reconcile merges the two, and correct applies a
 * user's entry to the result. The later tests feed such results to the summary, the listing line
 * and the two stored forms, JSON bytes and a packed stream. The tests share only constants and
 * build their own fields, so none depends on another having run.
 */
#include "invoices/InvoiceFields.h"
#include "invoices/InvoiceFieldsCodec.h"
#include "invoices/InvoiceListing.h"
#include "invoices/InvoiceNumber.h"
#include "invoices/InvoiceQr.h"
#include "invoices/InvoiceSummary.h"
#include "invoices/InvoiceText.h"
#include "invoices/Money.h"

#include <QTest>

using namespace tessavo;
using Field = InvoiceFields::Field;

namespace {

// Every field of `fields` as text, in the order of InvoiceFields::Field.
QStringList allText(const InvoiceFields& fields) {
    // An unset field comes back as an empty string, so the list has a fixed length and a wrong
    // value shows up at its own index.
    QStringList values;
    // The cast needs the enumerators to run from 0 to fieldCount - 1 without gaps; a new field
    // shifts or lengthens each expected list below.
    for (int f = 0; f < InvoiceFields::fieldCount; ++f)
        values.append(fields.text(static_cast<Field>(f)));
    return values;
}

// A digital invoice's text as PDFium gives it when the issuer drew each label beside its value.
const QString digitalInline = QStringLiteral(
    "电子发票（增值税专用发票）\r\n发票号码：24312000000012345678\r\n开票日期：2024年05月20日\r\n"
    "购\r\n买\r\n方\r\n信\r\n息\r\n名称：上海示例科技有限公司\r\n统一社会信用代码/"
    "纳税人识别号：91310115MA1K4ABC12\r\n"
    "销\r\n售\r\n方\r\n信\r\n息\r\n名称：杭州样本服务（滨江）有限公司\r\n统一社会信用代码/"
    "纳税人识别号：913301061234567890\r\n"
    "项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额\r\n"
    "*运输服务*出租车客运服务 次 1 1886.79 1886.79 6% 113.21\r\n"
    "合 计 ¥1,886.79 ¥113.21\r\n价税合计（大写） 贰仟元整 （小写）¥2,000.00\r\n开票人：张三");
// What digitalInline reads as: kind, code, number, date, buyer, buyer id, seller, seller id, amount, tax,
// total.
const QStringList digitalInlineFields{"电子发票（增值税专用发票）", "", "24312000000012345678", "2024-05-20",
                                      "上海示例科技有限公司", "91310115MA1K4ABC12",
                                      "杭州样本服务（滨江）有限公司", "913301061234567890", "1886.79",
                                      "113.21", "2000.00"};

} // namespace

// Lets a test table hold an InvoiceFields as a column, which packedRoundTrip needs; the macro has
// to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(tessavo::InvoiceFields)

class TestInvoiceFields : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls private slots by name: X_data fills the table before X runs, so both names of
    // a pair must change together, and each QFETCH must match a column's name and type.
    void text_data();
    void text();
    void qr_data();
    void qr();
    void reconcile_data();
    void reconcile();
    void money_data();
    void money();
    void correct_data();
    void correct();
    void summary();
    void listing_data();
    void listing();
    void codecRoundTrip();
    void codecHostile_data();
    void codecHostile();
    void packedRoundTrip_data();
    void packedRoundTrip();
};

// Each row pairs a page's text with the eleven strings expected from it. An empty string says the
// reader must leave that field unset rather than guess, as for the date and the parties when the
// labels come first and the values only later.
void TestInvoiceFields::text_data() {
    QTest::addColumn<QString>("text");
    // kind, code, number, date, buyer, buyer id, seller, seller id, amount, tax, total
    QTest::addColumn<QStringList>("fields");

    // The item line names a taxi service, yet the kind must come from the title. The sums agree:
    // 1886.79 + 113.21 = 2000.00.
    QTest::addRow("digital, labels beside values, an item naming a taxi")
        << digitalInline
        << digitalInlineFields;
    // The issuing platform draws the header's labels first, then their values.
    QTest::addRow("digital, labels first, values after")
        << QStringLiteral(
               "电子发票（普通发票）\n发票号码：\n开票日期：\n25437000000297554203\n2025年01月06日\n"
               "购买方信息\n名称：\n统一社会信用代码/纳税人识别号：\n销售方信息\n名称：\n"
               "统一社会信用代码/纳税人识别号：\n个人\n长沙某某餐饮有限公司\n91430100MA4L123456\n"
               "合 计\n¥84.91\n¥5.09\n价税合计（大写）\n玖拾元整\n（小写）\n¥90.00")
        << QStringList{"电子发票（普通发票）",
                       "",
                       "25437000000297554203",
                       "",
                       "",
                       "",
                       "",
                       "",
                       "84.91",
                       "5.09",
                       "90.00"};
    // Full-width １２３４５６７８ must come back as 12345678, and the buyer's name must end before the
    // cipher characters that follow it on the same line. The check code's digit groups must not be
    // taken for the number. The title's 上海 and 电子 drop out of the kind.
    QTest::addRow("classic, spaced labels, party marks on lines of their own, full-width everything")
        << QStringLiteral(
               "上海增值税电子普通发票\n发 票 代 码　：　031001900111\n发 票 号 码：１２３４５６７８\n"
               "开 票 日 期：2019年12月10日\n校 验 码：12345 67890 12345 67890\n"
               "购\n买\n方\n名　　称：上海示例科技有限公司 密 03*<>+-/21>*8 "
               "码\n纳税人识别号：91310115MA1K4ABC12\n"
               "货物或应税劳务、服务名称 规格型号 单位 数量 单价 金额 税率 税额\n*餐饮服务*餐费 1 283.02 "
               "283.02 6% 16.98\n"
               "合　　计 ￥283.02 ￥16.98\n价税合计（大写） ⊗叁佰元整 （小写）￥300.00\n"
               "销\n售\n方\n名　　称：北京样本餐饮有限公司\n纳税人识别号：110105123456789\n")
        << QStringList{"增值税普通发票",
                       "031001900111",
                       "12345678",
                       "2019-12-10",
                       "上海示例科技有限公司",
                       "91310115MA1K4ABC12",
                       "北京样本餐饮有限公司",
                       "110105123456789",
                       "283.02",
                       "16.98",
                       "300.00"};
    // Fonts that name a glyph by its Kangxi radical: PDFium gives "⽇" (U+2F47) for "日", "⾦" for "金".
    QTest::addRow("Kangxi radicals in labels")
        << QStringLiteral("电⼦发票（普通发票）\n发票号码：24312000000012345678\n开票⽇期：2024年05⽉20⽇\n"
                          "合 计 ¥1,886.79 ¥113.21\n（⼩写）¥2,000.00")
        << QStringList{"电子发票（普通发票）",
                       "",
                       "24312000000012345678",
                       "2024-05-20",
                       "",
                       "",
                       "",
                       "",
                       "1886.79",
                       "113.21",
                       "2000.00"};
    // The minus stands before the yuan sign in one sum and after it in the other; both read as
    // -100.00. The *** in the tax's place is no amount, so the tax stays unset instead of becoming
    // zero.
    QTest::addRow("red-letter, negative sums, tax-exempt")
        << QStringLiteral("电子发票（普通发票）\n发票号码：24312000000099999999\n合计 -¥100.00 ***\n"
                          "价税合计（大写）（负数）壹佰元整（小写）¥-100.00")
        << QStringList{"电子发票（普通发票）",
                       "",
                       "24312000000099999999",
                       "",
                       "",
                       "",
                       "",
                       "",
                       "-100.00",
                       "",
                       "-100.00"};
    // 283.02 + 16.98 is 300.00, not 310.00, so the amount and the tax are both dropped, while the
    // total, which has its own label, is kept.
    QTest::addRow("amount and tax that do not add up to the total")
        << QStringLiteral("增值税电子普通发票\n合计 ¥283.02 ¥16.98\n（小写）¥310.00")
        << QStringList{"增值税普通发票", "", "", "", "", "", "", "", "", "", "310.00"};
    // With no value beside the label, a 20-digit run counts as the number only if it is the sole
    // one, as in the labels-first row. Here two differ in their last digit, and either could be
    // wrong.
    QTest::addRow("two lone 20-digit runs: no number")
        << QStringLiteral("电子发票（普通发票）\n发票号码：\n开票日期：\n25437000000297554203\n备注 "
                          "25437000000297554204")
        << QStringList{"电子发票（普通发票）", "", "", "", "", "", "", "", "", "", ""};
    // February 2024 has 29 days, so the date is refused although its label and form are right; the
    // number beside it is still read.
    QTest::addRow("impossible date") << QStringLiteral(
                                            "发票号码：24312000000012345678 开票日期：2024年02月30日")
                                     << QStringList{"", "", "24312000000012345678", "", "", "", "", "", "",
                                                    "", ""};
    // The digits, colon and point here look like times and sums, but no label vouches for them, so
    // nothing may be read.
    QTest::addRow("glyphs without Unicode") << QStringLiteral("489:;<=\n>?@ABC 12:34 56.78\n;<=>?")
                                            << QStringList{"", "", "", "", "", "", "", "", "", "", ""};
    // 名称, 合计 and yuan amounts occur here as on an invoice; without an invoice's other marks
    // neither the 6.00 nor the name may be taken.
    QTest::addRow("a till receipt")
        << QStringLiteral("某某超市 购物小票\n名称：矿泉水 2 x 3.00\n合计：¥6.00\n实收 ¥10.00 找零 ¥4.00")
        << QStringList{"", "", "", "", "", "", "", "", "", "", ""};
}

// Compares the values first, then where they came from, then the key used to spot duplicates.
void TestInvoiceFields::text() {
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    const InvoiceFields read = InvoiceText::read(text);
    QCOMPARE(allText(read), fields);
    // A field has the source Text exactly when it has a value, so a reader that sets one without
    // the other fails here.
    for (int f = 0; f < InvoiceFields::fieldCount; ++f)
        QCOMPARE(read.source(static_cast<Field>(f)),
                 fields[f].isEmpty() ? FieldSource::None : FieldSource::Text);
    // Duplicates found by the fields and by the number alone are the same duplicates.
    QCOMPARE(read.identityKey(), InvoiceNumber::find(text));
}

// The fifth item of a comma payload changes its meaning with the invoice: for a classic one it is
// the amount before tax, for a digital one the total with tax. The rows therefore expect it in
// different fields.
void TestInvoiceFields::qr_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QStringList>("fields");

    QTest::addRow("classic: the amount before tax")
        << "01,10,031001900111,12345678,283.02,20191210,12345678901234567890,A1B2"
        << QStringList{
               "增值税普通发票", "031001900111", "12345678", "2019-12-10", "", "", "", "", "283.02", "", ""};
    QTest::addRow("digital: the total with tax, no code")
        << "01,32,,24312000000012345678,2000.00,20240520,,B0E4" << QStringList{"电子发票（普通发票）",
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
    // A bad part spoils only itself: the unknown code 99 gives 其他, month 13 leaves the date empty,
    // and the number and the total, 2000 written out as 2000.00, are still read.
    QTest::addRow("digital special, an unknown kind code, a bad date")
        << "01,99,,24312000000012345678,2000,20241340,,"
        << QStringList{"其他", "", "24312000000012345678", "", "", "", "", "", "", "", "2000.00"};
    // The URL counts in fen, so 30000 is 300.00; it carries no kind or date, and those stay empty.
    QTest::addRow("verification URL, total in fen")
        << "https://bcfp.example.gov.cn/verify/"
           "scan?hash=00ab&bill_num=12345678&bill_code=144031909110&total_amount=30000"
        << QStringList{"", "144031909110", "12345678", "", "", "", "", "", "", "", "300.00"};
    // Without a number the link is not taken for an invoice's, so even its total is dropped.
    QTest::addRow("URL without a number") << "https://example.com/?total_amount=30000"
                                          << QStringList{"", "", "", "", "", "", "", "", "", "", ""};
    // Eight digits under another parameter name are not an invoice number.
    QTest::addRow("another QR: a shop's link") << "https://shop.example.com/item?id=12345678"
                                               << QStringList{"", "", "", "", "", "", "", "", "", "", ""};
    // 1234567 has seven digits, where the numbers accepted above have 8 or 20. The whole payload
    // is then refused, including its well-formed code, amount and date.
    QTest::addRow("commas, but no number of either form")
        << "01,04,031001900111,1234567,10.00,20191210,,"
        << QStringList{"", "", "", "", "", "", "", "", "", "", ""};
}

// Index 2 is the number's place in the field order. A payload that gives no number must also leave
// that field without a source.
void TestInvoiceFields::qr() {
    QFETCH(QString, payload);
    QFETCH(QStringList, fields);
    const InvoiceFields read = InvoiceQr::read(payload);
    QCOMPARE(allText(read), fields);
    QCOMPARE(read.source(Field::Number), fields[2].isEmpty() ? FieldSource::None : FieldSource::Qr);
}

// Each row gives both sources, the merged fields, and the text that reports where the two differ;
// that text is empty when there is nothing to report.
void TestInvoiceFields::reconcile_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("hover");

    QTest::addRow("agree") << digitalInline << "01,31,,24312000000012345678,2000.00,20240520,,B0E4"
                           << digitalInlineFields
                           << QString();
    // All three values differ. The QR's number and date are kept, but its 1,999.00 gives way to
    // the text's 2,000.00, which the amount and tax add up to. The hover text names both values
    // and the one kept, in field order.
    QTest::addRow("disagree: the QR wins number and date, the text the total")
        << digitalInline << "01,31,,24312000000087654321,1999.00,20240521,,B0E4"
        << QStringList{"电子发票（增值税专用发票）",
                       "",
                       "24312000000087654321",
                       "2024-05-21",
                       "上海示例科技有限公司",
                       "91310115MA1K4ABC12",
                       "杭州样本服务（滨江）有限公司",
                       "913301061234567890",
                       "1886.79",
                       "113.21",
                       "2000.00"}
        << QStringLiteral(
               "二维码与文字不一致：发票号码 二维码 24312000000087654321，文字 "
               "24312000000012345678（采用二维码）；"
               "开票日期 二维码 2024-05-21，文字 2024-05-20（采用二维码）；价税合计 二维码 ¥1,999.00，文字 "
               "¥2,000.00（采用文字）");
    // The text yields nothing, so each field comes from the QR and no disagreement arises. The
    // number keeps its leading zero because it is held as text.
    QTest::addRow("text without Unicode: the QR alone serves")
        << "489:;<= >?@ 12:34"
        << "01,01,3100191130,01234567,1000.00,20191210,,"
        << QStringList{"增值税专用发票", "3100191130", "01234567", "2019-12-10", "", "", "", "",
                       "1000.00",        "",           ""}
        << QString();
    // An empty payload reads as no fields at all, so it neither overrides the text nor counts as
    // disagreeing with it.
    QTest::addRow("no QR: the text alone serves")
        << QStringLiteral("增值税电子普通发票 发票代码：031001900111 发票号码：12345678 （小写）¥300.00")
        << ""
        << QStringList{"增值税普通发票", "031001900111", "12345678", "", "", "", "", "", "", "", "300.00"}
        << QString();
    // Code 10 alone would give 增值税普通发票, as in the QR test above. The title's toll mark is more
    // exact, so it wins, and the difference is not reported.
    QTest::addRow("toll title over the QR's ordinary code")
        << QStringLiteral("增值税电子普通发票（通行费）") << "01,10,031001900111,12345678,9.71,20191210,,"
        << QStringList{"通行费", "031001900111", "12345678", "2019-12-10", "", "", "", "", "9.71", "", ""}
        << QString();
}

void TestInvoiceFields::reconcile() {
    QFETCH(QString, text);
    QFETCH(QString, payload);
    QFETCH(QStringList, fields);
    QFETCH(QString, hover);
    const InvoiceFields read = InvoiceFields::reconcile(InvoiceText::read(text), InvoiceQr::read(payload));
    QCOMPARE(allText(read), fields);
    QCOMPARE(read.disagreementText(), hover);
}

// Amounts are whole fen in a qint64, so 1886.79 is 188679 and no binary fraction can creep in.
void TestInvoiceFields::money_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("fen"); // -1: not an amount
    QTest::addColumn<QString>("display");

    QTest::addRow("plain") << "1886.79" << qint64(188679) << "¥1,886.79";
    QTest::addRow("grouped") << "1,234,567.80" << qint64(123456780) << "¥1,234,567.80";
    QTest::addRow("one decimal") << "100.5" << qint64(10050) << "¥100.50";
    QTest::addRow("whole") << "100" << qint64(10000) << "¥100.00";
    // The sign goes before the yuan sign and must survive a whole part of zero: -5 / 100 is 0 in
    // integer division, which would lose the minus.
    QTest::addRow("negative, under a yuan") << "-0.05" << qint64(-5) << "-¥0.05";
    QTest::addRow("0.1 + 0.2 stays exact") << "0.30" << qint64(30) << "¥0.30";
    // A third decimal is refused, not rounded to a neighbouring fen.
    QTest::addRow("three decimals") << "1.005" << qint64(-1) << "";
    // Commas are accepted only where they set off groups of three digits.
    QTest::addRow("bad grouping") << "1,88.00" << qint64(-1) << "";
    QTest::addRow("lone sign") << "-" << qint64(-1) << "";
    // This would be 9999999999999900 fen, which still fits a qint64; the refusal comes from a
    // limit on size, not from overflow.
    QTest::addRow("beyond any invoice") << "99999999999999.00" << qint64(-1) << "";
}

void TestInvoiceFields::money() {
    QFETCH(QString, text);
    QFETCH(qint64, fen);
    QFETCH(QString, display);
    const std::optional<qint64> parsed = Money::parseYuan(text);
    // Because -1 stands for a refusal, a row for -0.01 could not tell a parsed -1 from a failed
    // parse.
    QCOMPARE(parsed.value_or(-1), fen);
    if (parsed)
        QCOMPARE(Money::display(*parsed), display);
}

// Each row starts from digitalInline's fields, so a refused entry shows the old value: 2000.00 for
// the total, 2024-05-20 for the date.
void TestInvoiceFields::correct_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown");

    // Spaces around the entry and grouping commas are accepted, and the value is shown in the
    // plain form with two decimals.
    QTest::addRow("total") << int(Field::Total) << " 1,234.5 " << true << "1234.50";
    QTest::addRow("total, not money") << int(Field::Total) << "12元" << false << "2000.00";
    // An empty entry is a valid correction that clears the field, not a failed parse.
    QTest::addRow("total cleared") << int(Field::Total) << "" << true << "";
    QTest::addRow("date") << int(Field::Date) << "2024-06-01" << true << "2024-06-01";
    QTest::addRow("date, impossible") << int(Field::Date) << "2024-02-30" << false << "2024-05-20";
    QTest::addRow("kind in its words") << int(Field::Kind) << "通行费" << true << "通行费";
    QTest::addRow("kind, not a kind") << int(Field::Kind) << "发票" << false << "电子发票（增值税专用发票）";
    // The entry has the right length of 20, so only the check for digits can refuse it.
    QTest::addRow("number, letters") << int(Field::Number) << "2431200000001234567X" << false
                                     << "24312000000012345678";
    QTest::addRow("seller") << int(Field::SellerName) << "杭州另一公司" << true << "杭州另一公司";
}

void TestInvoiceFields::correct() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    // A disagreement on the total, which a correction settles.
    InvoiceFields fields = InvoiceFields::reconcile(
        InvoiceText::read(digitalInline), InvoiceQr::read("01,31,,24312000000012345678,1999.00,20240520,,"));
    // Kept to show that a refused entry changes nothing, neither values nor sources nor the
    // recorded disagreement.
    const InvoiceFields before = fields;
    const auto which = static_cast<Field>(field);
    QCOMPARE(fields.correct(which, typed), accepted);
    QCOMPARE(fields.text(which), shown);
    if (!accepted) {
        QCOMPARE(fields, before);
        return;
    }
    // Cleared or typed, the field is the user's: what a reading finds does not take it back.
    QCOMPARE(fields.source(which), FieldSource::Hand);
    // The QR says 1999.00 and the text 2000.00. Correcting the total settles that, whatever is
    // typed, even nothing; correcting another field must leave the report standing.
    QCOMPARE(fields.disagreementText().isEmpty(), which == Field::Total);
}

void TestInvoiceFields::summary() {
    const InvoiceFields first = InvoiceText::read(digitalInline);
    const InvoiceFields unread = InvoiceText::read(QStringLiteral("489:;<="));
    const InvoiceFields second =
        InvoiceQr::read(QStringLiteral("01,32,,24312000000012345679,0.10,20240520,,"));
    // The unread invoice is listed twice, so the summary has to count entries, not distinct ones.
    const InvoiceSummary summary({first, unread, second, unread});

    QCOMPARE(summary.count(), 4);
    // 2000.00 + 0.10 is 200000 + 10 fen; the two unread invoices add nothing and are counted as
    // unknown instead.
    QCOMPARE(summary.totalFen(), 200010);
    QCOMPARE(summary.unknownTotals(), 2);
    QCOMPARE(summary.planSentence(), QStringLiteral("合计 ¥2,000.10（2 张未识别金额）"));
    QCOMPARE(summary.countSentence(), QStringLiteral("共 4 张发票（2 张未识别金额）"));
    const QList<QStringList> table = summary.table();
    // One row for each of the four invoices and a closing row of sums, with no header row.
    QCOMPARE(table.size(), 5);
    QCOMPARE(table[2], (QStringList{"3", "24312000000012345679", "2024-05-20", "电子发票（普通发票）", "", "",
                                    "", "0.10"}));
    // The amount and tax come from the first invoice alone, since the second gives only a total.
    // That is why 1886.79 + 113.21 falls 0.10 short of the total in this row.
    QCOMPARE(table[4], (QStringList{"合计", "4 张", "", "", "", "1886.79", "113.21", "2000.10"}));
    QCOMPARE(summary.logLine(), QStringLiteral("合计: 4 张发票，¥2,000.10（2 张未识别金额）"));
    // With no unknown totals the bracketed remark is left out, rather than saying zero.
    QCOMPARE(InvoiceSummary({first}).planSentence(), QStringLiteral("合计 ¥2,000.00"));
    QCOMPARE(InvoiceSummary({first}).logLine(), QStringLiteral("合计: 1 张发票，¥2,000.00"));
    QCOMPARE(InvoiceSummary({}).logLine(), QStringLiteral("合计: 0 张发票，¥0.00"));
}

// A line has ten columns parted by tabs. The seller comes before the buyer, the reverse of the
// field order, and the invoice code and tax ids are left out.
void TestInvoiceFields::listing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");

    QTest::addRow("all fields") << "票/a.pdf" << digitalInline
                                << "票/"
                                   "a.pdf\t1\t电子发票（增值税专用发票）\t24312000000012345678\t2024-05-"
                                   "20\t杭州样本服务（滨江）有限公司\t"
                                   "上海示例科技有限公司\t1886.79\t113.21\t2000.00";
    // Empty fields keep their tabs, nine in all, so the columns still line up with the header.
    QTest::addRow("nothing read") << "b.pdf"
                                  << "489:;<="
                                  << "b.pdf\t1\t\t\t\t\t\t\t\t";
    // A tab or line break inside a value would start a new column or row, so each becomes a space,
    // in the file name as well as in the seller's name.
    QTest::addRow("tabs and line breaks in a value")
        << "c\td\ne.pdf"
        << "电子发票（普通发票） 发票号码：24312000000012345678 销售方 名称：杭州\t样本"
        << "c d e.pdf\t1\t电子发票（普通发票）\t24312000000012345678\t\t杭州 样本\t\t\t\t";
}

void TestInvoiceFields::listing() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(InvoiceListing::header().split(QLatin1Char('\t')).size(), 10);
    QCOMPARE(InvoiceListing::line(file, 1, InvoiceText::read(text)), line);
}

// What the history stores and a worker sends comes back the same: values, sources, a hand correction,
// a field cleared by hand, the disagreements.
void TestInvoiceFields::codecRoundTrip() {
    // The number ends in 9 instead of 8 and the total is 1999.00 instead of 2000.00, which gives
    // the two disagreements counted below.
    InvoiceFields fields = InvoiceFields::reconcile(
        InvoiceText::read(digitalInline),
        InvoiceQr::read(QStringLiteral("01,31,,24312000000012345679,1999.00,20240520,,")));
    // The quotation marks check that the codec escapes text inside its JSON.
    QVERIFY(fields.correct(Field::SellerName, QStringLiteral("杭州\"改\"名公司")));
    // The value and its source are taken away together, leaving a field that was never read,
    // unlike the date below, which is empty but keeps the source Hand.
    fields.taxFen.reset();
    fields.setSource(Field::Tax, FieldSource::None);
    QVERIFY(fields.correct(Field::Date, QString())); // cleared by hand: stays cleared
    // Neither correction touched the number or the total, so both disagreements must still be
    // there to be stored.
    QCOMPARE(fields.disagreements.size(), 2);
    QCOMPARE(InvoiceFieldsCodec::fromBytes(InvoiceFieldsCodec::toBytes(fields)), fields);
    QCOMPARE(InvoiceFieldsCodec::fromBytes(InvoiceFieldsCodec::toBytes(InvoiceFields())), InvoiceFields());
}

// Input that is damaged or does not fit must yield empty fields, and one bad member must not take
// the good ones with it.
void TestInvoiceFields::codecHostile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields");

    const QStringList none{"", "", "", "", "", "", "", "", "", "", ""};
    QTest::addRow("not JSON") << QByteArray("{\"values\":") << none;
    QTest::addRow("an array") << QByteArray("[1,2]") << none;
    // The number is a JSON number, not a string, and is refused rather than converted; the sources
    // named for such values must go too.
    QTest::addRow("values of the wrong type")
        << QByteArray(R"({"values":{"number":24312000000012345678,"total":2000,"date":[]},)"
                      R"("sources":{"number":"qr","total":"text","date":"qr"}})")
        << none;
    // Strings pass the same kind of checks as readings do: 1e3 is no amount though it is a number,
    // month 13 is no date, and 发票 is no kind.
    QTest::addRow("values of the wrong form")
        << QByteArray(
               R"({"values":{"number":"2431-2000","total":"1e3","date":"2024-13-01","kind":"发票",)"
               R"("amount":"0.1000000000000000055"},"sources":{"number":"qr","total":"text","date":"qr",)"
               R"("kind":"qr","amount":"text"}})")
        << none;
    // The number is well formed but dropped because its source is unknown, while the total with
    // the source hand is kept. The disagreement names no known field and is dropped as well.
    QTest::addRow("a source unknown, a disagreement about no field")
        << QByteArray(R"({"values":{"number":"24312000000012345678","total":"10.00"},)"
                      R"("sources":{"number":"robot","total":"hand"},)"
                      R"("disagreements":[{"field":"colour","qr":"1","text":"2","kept":"qr"}]})")
        << QStringList{"", "", "", "", "", "", "", "", "", "", "10.00"};
}

void TestInvoiceFields::codecHostile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    const InvoiceFields read = InvoiceFieldsCodec::fromBytes(bytes);
    QCOMPARE(allText(read), fields);
    QVERIFY(read.disagreements.isEmpty());
    // Holds since no row stores a field cleared by hand; such a field is empty yet has the source
    // Hand, and would fail here.
    for (int f = 0; f < InvoiceFields::fieldCount; ++f)
        QCOMPARE(read.source(static_cast<Field>(f)) == FieldSource::None, fields[f].isEmpty());
}

// The rows are built in code, not read from bytes, so that they cover states where one member is
// set and its neighbours are not.
void TestInvoiceFields::packedRoundTrip_data() {
    QTest::addColumn<InvoiceFields>("fields");

    InvoiceFields full = InvoiceFields::reconcile(
        InvoiceText::read(digitalInline),
        InvoiceQr::read(QStringLiteral("01,31,,24312000000012345679,1999.00,20240520,,")));
    QVERIFY(full.correct(Field::SellerName, QStringLiteral("杭州\"改\"名公司")));
    QVERIFY(full.correct(Field::Date, QString())); // cleared by hand
    QCOMPARE(full.disagreements.size(), 2);
    QTest::addRow("every member") << full;
    QTest::addRow("nothing read") << InvoiceFields();
    InvoiceFields kindOnly;
    // The source is set by hand along with the value because assigning a member directly does not
    // go through a reader or correct.
    kindOnly.kind = InvoiceKind::DigitalOrdinary;
    kindOnly.setSource(Field::Kind, FieldSource::Text);
    QTest::addRow("the kind alone") << kindOnly;
    // Zero is an amount read; none is none.
    InvoiceFields zeroTax;
    zeroTax.taxFen = 0;
    zeroTax.setSource(Field::Tax, FieldSource::Qr);
    QTest::addRow("a tax of zero") << zeroTax;
    // No source is set and the name is empty, so the packed form must carry the id for its own
    // sake and not infer its absence from either.
    InvoiceFields sellerIdOnly;
    sellerIdOnly.sellerTaxId = QStringLiteral("913301061234567890");
    QTest::addRow("the seller's id without a name") << sellerIdOnly;
}

// What a run keeps packed comes back equal, and a record cut short is told apart.
void TestInvoiceFields::packedRoundTrip() {
    QFETCH(InvoiceFields, fields);

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    InvoiceFieldsCodec::write(out, fields);
    QDataStream in(bytes);
    InvoiceFields read;
    QVERIFY(InvoiceFieldsCodec::read(in, read));
    QCOMPARE(read, fields);
    // The reader must use up exactly what the writer put out, or a record following in the same
    // stream would be read from the wrong place.
    QVERIFY(in.atEnd());

    // One byte less must make the read fail in each row, even for empty fields, so the last byte
    // always has to count. What partly holds after a failure is not checked.
    QDataStream cut(bytes.left(bytes.size() - 1));
    InvoiceFields partly;
    QVERIFY(!InvoiceFieldsCodec::read(cut, partly));
}

// These tests only handle text and bytes, so they run without a GUI application or a display.
QTEST_GUILESS_MAIN(TestInvoiceFields)
#include "tst_invoice_fields.moc"
