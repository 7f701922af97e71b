#include "invoices/DuplicateCheck.h"

#include <QTest>

using namespace tessavo;

Q_DECLARE_METATYPE(QList<tessavo::ListedInvoice>)
Q_DECLARE_METATYPE(tessavo::InvoiceIdentity)

namespace {

const QString digital = QStringLiteral("24312000000012345678");
const QString classic = QStringLiteral("031001900111:12345678");

QList<ListedInvoice> list() {
    return {{"a.pdf", {"aaaa", digital}},
            {"b.pdf", {"bbbb", classic}},
            {"c.pdf", {"cccc", QString()}},
            {"d.pdf", {"dddd", QString()}}};
}

} // namespace

class TestDuplicateCheck : public QObject {
    Q_OBJECT

private slots:
    void find_data();
    void find();
};

void TestDuplicateCheck::find_data() {
    QTest::addColumn<QList<ListedInvoice>>("listed");
    QTest::addColumn<InvoiceIdentity>("candidate");
    QTest::addColumn<QString>("line"); // for the candidate "new.pdf"; empty: not a duplicate

    QTest::addRow("same bytes under another name, no number")
        << list() << InvoiceIdentity{"cccc", QString()} << "重复: new.pdf 与 c.pdf 内容相同，已跳过";
    QTest::addRow("same bytes, with a number")
        << list() << InvoiceIdentity{"bbbb", classic} << "重复: new.pdf 与 b.pdf 内容相同，已跳过";
    QTest::addRow("digital number in other bytes")
        << list() << InvoiceIdentity{"eeee", digital}
        << "重复: new.pdf 与 a.pdf 发票号码相同 (24312000000012345678)，已跳过";
    QTest::addRow("classic number in other bytes")
        << list() << InvoiceIdentity{"eeee", classic}
        << "重复: new.pdf 与 b.pdf 发票号码相同 (031001900111:12345678)，已跳过";
    QTest::addRow("classic number under another code")
        << list() << InvoiceIdentity{"eeee", "031001900222:12345678"} << QString();
    QTest::addRow("content first: the bytes of one, the number of another")
        << list() << InvoiceIdentity{"dddd", digital} << "重复: new.pdf 与 d.pdf 内容相同，已跳过";
    QTest::addRow("no number, other bytes") << list() << InvoiceIdentity{"eeee", QString()} << QString();
    QTest::addRow("new number, other bytes")
        << list() << InvoiceIdentity{"eeee", "24312000000099999999"} << QString();
    QTest::addRow("the first of two matches is named")
        << (list() << ListedInvoice{"e.pdf", {"cccc", QString()}}) << InvoiceIdentity{"cccc", QString()}
        << "重复: new.pdf 与 c.pdf 内容相同，已跳过";
    QTest::addRow("empty hashes are not the same content")
        << QList<ListedInvoice>{{"x.pdf", {QString(), QString()}}} << InvoiceIdentity{QString(), QString()}
        << QString();
    QTest::addRow("empty list") << QList<ListedInvoice>() << InvoiceIdentity{"aaaa", digital} << QString();
}

void TestDuplicateCheck::find() {
    QFETCH(QList<ListedInvoice>, listed);
    QFETCH(InvoiceIdentity, candidate);
    QFETCH(QString, line);

    const std::optional<Duplicate> duplicate = DuplicateCheck::find(listed, candidate);
    QCOMPARE(duplicate.has_value(), !line.isEmpty());
    if (duplicate)
        QCOMPARE(DuplicateCheck::line(QStringLiteral("new.pdf"), *duplicate), line);
}

QTEST_GUILESS_MAIN(TestDuplicateCheck)
#include "tst_duplicate_check.moc"
