/*
 * Exercises the table model that lists invoices above a totals row, and the making of its entries
 * from an identity key or from history records. The model is filled by setInvoices(), then read
 * back as a view would read it, by index and role, and compared with rows worked out by hand.
 * Money is held in fen as whole numbers that may be absent; an absent one shows as an empty cell
 * and adds nothing to the sums. Entries made from a key or a record are checked on their fields
 * directly.
 */
#include "summary/SummaryModel.h"

#include "history/HistoryRecords.h"
#include "summary/SummaryInvoice.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QTest>

using namespace tessavo;

namespace {

// The three amounts are set as given and not derived from one another, so a case can leave out any
// of them; an empty optional stands for a value that was not read.
InvoiceFields invoice(const QString& number, std::optional<qint64> amount, std::optional<qint64> tax,
                      std::optional<qint64> total) {
    InvoiceFields fields;
    fields.kind = InvoiceKind::DigitalOrdinary;
    fields.number = number;
    fields.date = QDate(2026, 12, 1);
    fields.sellerName = QStringLiteral("上海某某餐饮有限公司");
    fields.amountFen = amount;
    fields.taxFen = tax;
    fields.totalFen = total;
    return fields;
}

// Each row's cells as shown, joined by "|".
QStringList shownRows(const SummaryModel& model) {
    // The totals row is part of rowCount(), so it is the last string. A cell without text still
    // gets its separator: a row of eight cells has seven bars, and "2||2026-12-01" says that the
    // number is missing.
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.index(row, column).data().toString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

} // namespace

// QTest stores test data by meta-type. The macro specialises a Qt template, so it has to stand
// outside the namespaces and name the type in full.
Q_DECLARE_METATYPE(QList<tessavo::SummaryInvoice>)

class TestSummaryModel : public QObject {
    Q_OBJECT

private slots:
    void rowsAndTotals_data();
    void rowsAndTotals();
    void keepsTheModelContract();
    void fromKey_data();
    void fromKey();
    void ofHistoryKeepsPrintedFields();
};

void TestSummaryModel::rowsAndTotals_data() {
    QTest::addColumn<QList<SummaryInvoice>>("invoices");
    QTest::addColumn<QStringList>("rows");
    // In "two read" the totals 10 and 200000 give 200010 fen, shown as ¥2,000.10; the amounts 9
    // and 188679 give 188688, shown as ¥1,886.88.
    QTest::addColumn<qint64>("totalFen");
    QTest::addColumn<QString>("sentence");

    const QString seller = QStringLiteral("上海某某餐饮有限公司");
    QTest::newRow("none") << QList<SummaryInvoice>{}
                          << QStringList{QStringLiteral("合计|0 张||||¥0.00|¥0.00|¥0.00")} << qint64(0)
                          << QStringLiteral("没有发票");
    // Sums in fen: 0.10 + 0.20 is 0.30 exactly, and thousands are grouped.
    QTest::newRow("two read")
        << QList<SummaryInvoice>{{"a.pdf", invoice("24312000000000000001", 9, 1, 10)},
                                 {"b.pdf", invoice("24312000000000000002", 188679, 11321, 200000)}}
        << QStringList{QStringLiteral("1|24312000000000000001|2026-12-01|电子发票（普通发票）|") + seller +
                           QStringLiteral("|¥0.09|¥0.01|¥0.10"),
                       QStringLiteral("2|24312000000000000002|2026-12-01|电子发票（普通发票）|") + seller +
                           QStringLiteral("|¥1,886.79|¥113.21|¥2,000.00"),
                       QStringLiteral("合计|2 张||||¥1,886.88|¥113.22|¥2,000.10")}
        << qint64(200010) << QStringLiteral("2 张发票 · 合计 ¥2,000.10");
    // A total that was not read stays empty, is left out of the sum and is counted as unread; the
    // amount it has still adds to its own column.
    QTest::newRow("one total unread")
        << QList<SummaryInvoice>{{"a.pdf", invoice("24312000000000000001", 10000, 600, 10600)},
                                 {"scan.pdf", invoice({}, 5000, {}, {})}}
        << QStringList{QStringLiteral("1|24312000000000000001|2026-12-01|电子发票（普通发票）|") + seller +
                           QStringLiteral("|¥100.00|¥6.00|¥106.00"),
                       QStringLiteral("2||2026-12-01|电子发票（普通发票）|") + seller +
                           QStringLiteral("|¥50.00||"),
                       QStringLiteral("合计|2 张|||1 张未识别金额|¥150.00|¥6.00|¥106.00")}
        << qint64(10600) << QStringLiteral("2 张发票 · 合计 ¥106.00（1 张未识别金额）");
    // An invoice with no fields at all still takes a row and counts in both numbers, 1 张 and 1
    // 张未识别金额; the sums over nothing are zero, not empty.
    QTest::newRow("nothing read") << QList<SummaryInvoice>{{"receipt.pdf", {}}}
                                  << QStringList{QStringLiteral("1|||||||"),
                                                 QStringLiteral(
                                                     "合计|1 张|||1 张未识别金额|¥0.00|¥0.00|¥0.00")}
                                  << qint64(0) << QStringLiteral("1 张发票 · 合计 ¥0.00（1 张未识别金额）");
}

void TestSummaryModel::rowsAndTotals() {
    QFETCH(QList<SummaryInvoice>, invoices);
    QFETCH(QStringList, rows);
    QFETCH(qint64, totalFen);
    QFETCH(QString, sentence);

    SummaryModel model;
    model.setInvoices(invoices);
    QCOMPARE(shownRows(model), rows);
    QCOMPARE(model.totalsSentence(), sentence);
    // The totals row comes last, so rows 0 to last - 1 are the invoices in the order they were
    // given, and the row number doubles as an index into the list.
    const int last = model.rowCount() - 1;
    QVERIFY(model.index(last, 0).data(SummaryModel::TotalsRowRole).toBool());
    QVERIFY(model.index(last, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(model.index(last, SummaryModel::Total).data(SummaryModel::FenRole).toLongLong(), totalFen);
    for (int row = 0; row < last; ++row) {
        QVERIFY(!model.index(row, 0).data(SummaryModel::TotalsRowRole).toBool());
        const std::optional<qint64> total = invoices.at(row).fields.totalFen;
        // An unread total has to give an invalid QVariant: toLongLong() would turn it into 0, the
        // same as a total of zero.
        const QVariant fen = model.index(row, SummaryModel::Total).data(SummaryModel::FenRole);
        QCOMPARE(fen.isValid(), total.has_value());
        // The file is named on hover, where the table has no column for it.
        QVERIFY(model.index(row, SummaryModel::Number)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(invoices.at(row).fileName));
    }
    QCOMPARE(model.headerData(SummaryModel::Total, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("价税合计"));
}

void TestSummaryModel::keepsTheModelContract() {
    SummaryModel model;
    // The tester follows the model's signals, so it is attached before the first change. The calls
    // below take the model through two invoices, none and one, and QtTest mode turns a broken rule
    // into a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setInvoices({{"a.pdf", invoice("1", 100, 6, 106)}, {"b.pdf", {}}});
    model.setInvoices({});
    model.setInvoices({{"c.pdf", invoice("2", {}, {}, 50)}});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.index(5, 0).isValid());
}

void TestSummaryModel::fromKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("number");

    QTest::newRow("digital") << "24312000000012345678"
                             << ""
                             << "24312000000012345678";
    // A classic invoice is known by code and number together, joined by a colon; a digital one by
    // its number alone.
    QTest::newRow("classic") << "044001900111:12345678"
                             << "044001900111"
                             << "12345678";
    QTest::newRow("none") << ""
                          << ""
                          << "";
}

void TestSummaryModel::fromKey() {
    QFETCH(QString, key);
    QFETCH(QString, code);
    QFETCH(QString, number);

    const SummaryInvoice invoice = SummaryInvoice::fromKey(QStringLiteral("a.pdf"), key);
    QCOMPARE(invoice.fields.code, code);
    QCOMPARE(invoice.fields.number, number);
    // The key names the invoice; it tells nothing of what it is worth.
    QVERIFY(!invoice.fields.totalFen && !invoice.fields.date.isValid());
    // Splitting and building the key are inverse to each other: 044001900111:12345678 comes apart
    // into code and number, and identityKey() joins them again.
    QCOMPARE(invoice.fields.identityKey(), key);
}

// A run from the history lists what was read when it printed, in the order it printed; a record from before
// fields were kept still gives its number.
void TestSummaryModel::ofHistoryKeepsPrintedFields() {
    InvoiceFields read;
    read.number = QStringLiteral("25437000000297554203");
    read.setSource(InvoiceFields::Field::Number, FieldSource::Qr);
    read.sellerName = QStringLiteral("甲餐饮管理有限公司");
    read.setSource(InvoiceFields::Field::SellerName, FieldSource::Text);
    read.totalFen = 10600;
    read.setSource(InvoiceFields::Field::Total, FieldSource::Text);

    InvoiceRecord newer;
    newer.id = 7;
    newer.file = {QStringLiteral("/pile/b.pdf"), QString(64, u'b'), {}, read.identityKey(), read};
    InvoiceRecord older;
    older.id = 3;
    // No fields are given here, so the number can only come out of the key.
    older.file = {QStringLiteral("/pile/a.pdf"), QString(64, u'a'), {}, QStringLiteral("044001900111:12345678")};

    // The newer record goes in first and has to come out last.
    const QList<SummaryInvoice> invoices = SummaryInvoice::ofHistory({newer, older});
    QCOMPARE(invoices.size(), 2);
    QCOMPARE(invoices[0].fileName, QStringLiteral("a.pdf"));
    QCOMPARE(invoices[0].fields.number, QStringLiteral("12345678"));
    QCOMPARE(invoices[1].fileName, QStringLiteral("b.pdf"));
    QCOMPARE(invoices[1].fields, read);
}

QTEST_MAIN(TestSummaryModel)
#include "tst_summary_model.moc"
