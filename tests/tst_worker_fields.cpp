#include "async/BlockingWait.h"
#include "invoices/InvoiceIdentity.h"
#include "support/InvoicePdf.h"
#include "support/QrPicturePdf.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;
using Field = InvoiceFields::Field;
using Placement = PdfWorkerRequest::Placement;

Q_DECLARE_METATYPE(tessavo::testing::InvoicePage)
Q_DECLARE_METATYPE(tessavo::testing::QrPicture)

namespace {

const QString classicQr = QStringLiteral("01,04,031001900111,12345678,283.02,20191210,12345678901234567890,A1B2");
const QString digitalQr = QStringLiteral("01,31,,24312000000012345678,2000.00,20240520,,B0E4");

// kind, number, date, seller, total: what the list shows, and the key duplicates are found by.
QStringList shown(const InvoiceFields& fields) {
    return {fields.text(Field::Kind), fields.text(Field::Number), fields.text(Field::Date),
            fields.text(Field::SellerName), fields.text(Field::Total)};
}

} // namespace

// Fields read by the real worker process from invoices made here, however the reading places page 1:
// off the raster sheet's own render, or off a render of the corner (vector sheets, or a reading that
// places nothing).
class TestWorkerFields : public QObject {
    Q_OBJECT

private slots:
    void readReplyCarriesTheFields_data();
    void readReplyCarriesTheFields();
    void identityKeyIsTheInvoicesNumber();
    void laterPageCarriesItsOwnFields_data();
    void laterPageCarriesItsOwnFields();
    void codeStoredAsAPicture_data();
    void codeStoredAsAPicture();

private:
    QTemporaryDir _dir;
    int _files = 0;
};

void TestWorkerFields::readReplyCarriesTheFields_data() {
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<Placement>("place");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("key");

    const QStringList classic = {"增值税普通发票", "12345678", "2019-12-10", "北京样本餐饮有限公司", "300.00"};
    const QStringList digital = {"电子发票（增值税专用发票）", "24312000000012345678", "2024-05-20",
                                 "杭州样本服务有限公司", "2000.00"};
    for (const auto& [name, place] : {std::pair{"raster", Placement::Render}, {"vector", Placement::Vector},
                                      {"nothing placed", Placement::None}}) {
        QTest::addRow("classic VAT with a QR, %s", name)
            << invoicePdf(classicQr, classicInvoiceLines()) << place << classic
            << QStringLiteral("031001900111:12345678");
        QTest::addRow("text without Unicode: the QR alone, %s", name)
            << invoicePdf(digitalQr, digitalInvoiceLines(), InvoiceWords::Outlines) << place
            << QStringList{"电子发票（增值税专用发票）", "24312000000012345678", "2024-05-20", "", "2000.00"}
            << QStringLiteral("24312000000012345678");
    }
    QTest::addRow("digital, no QR: the text alone")
        << invoicePdf(QString(), digitalInvoiceLines()) << Placement::Vector << digital
        << QStringLiteral("24312000000012345678");
    QTest::addRow("QR with a verification URL")
        << invoicePdf(QStringLiteral("https://bcfp.example.gov.cn/verify/scan?bill_num=87654321&bill_code="
                                     "144031909110&total_amount=31800"),
                      {QStringLiteral("深圳电子普通发票")})
        << Placement::None << QStringList{"", "87654321", "", "", "318.00"}
        << QStringLiteral("144031909110:87654321");
    // Some tickets print their code at the right: found on the whole page when the corner has none.
    QTest::addRow("QR away from the corner")
        << invoicePdf(classicQr, {}, InvoiceWords::Text, {560, 20}) << Placement::None
        << QStringList{"增值税普通发票", "12345678", "2019-12-10", "", ""} << QStringLiteral("031001900111:12345678");
    // Where the text tells the invoice, the code is looked for in the corner only: a page's other codes
    // (a shop's, a survey's) are not worth a search of the whole page.
    QTest::addRow("text, and a QR away from the corner: the text serves")
        << invoicePdf(classicQr, digitalInvoiceLines(), InvoiceWords::Text, {560, 20}) << Placement::Vector
        << digital << QStringLiteral("24312000000012345678");
    QTest::addRow("a receipt with a shop's QR is no invoice")
        << invoicePdf(QStringLiteral("https://shop.example.com/member?id=12345678"),
                      {QStringLiteral("某某超市 购物小票"), QStringLiteral("合计：¥6.00")})
        << Placement::Render << QStringList{"", "", "", "", ""} << QString();
    QTest::addRow("a blank page") << makePdf({{595, 842}}) << Placement::None << QStringList{"", "", "", "", ""}
                                  << QString();
}

void TestWorkerFields::readReplyCarriesTheFields() {
    QFETCH(QByteArray, pdf);
    QFETCH(Placement, place);
    QFETCH(QStringList, fields);
    QFETCH(QString, key);
    QVERIFY(_dir.isValid());
    const QString path = _dir.filePath(QStringLiteral("%1.pdf").arg(++_files));
    writeFile(path, pdf);

    PdfWorkerPool pool({}, 1);
    const PdfWorkerReply reply = blockingWait(pool.submit(PdfWorkerRequest::read(path, place, false)));
    QCOMPARE(shown(reply.fields), fields);
    QCOMPARE(reply.fields.identityKey(), key);
    // The sheet's placement travels as before beside the fields.
    QCOMPARE(reply.placed, place);
    QCOMPARE(reply.hasPlacement(), place != Placement::None);
}

// The intake's identity: a re-saved copy (other bytes, same invoice) has the same key, read from the
// QR where the text gives none.
void TestWorkerFields::identityKeyIsTheInvoicesNumber() {
    QVERIFY(_dir.isValid());
    const QString original = _dir.filePath(QStringLiteral("original.pdf"));
    const QString outlines = _dir.filePath(QStringLiteral("outlines.pdf"));
    writeFile(original, invoicePdf(digitalQr, digitalInvoiceLines()));
    writeFile(outlines, invoicePdf(digitalQr, digitalInvoiceLines(), InvoiceWords::Outlines));

    PdfWorkerPool pool({}, 1);
    const InvoiceIdentity first = blockingWait(InvoiceIdentity::ofFile(pool, original));
    const InvoiceIdentity second = blockingWait(InvoiceIdentity::ofFile(pool, outlines));
    QVERIFY(first.sha256 != second.sha256);
    QCOMPARE(first.invoiceNumber, QStringLiteral("24312000000012345678"));
    QCOMPARE(second.invoiceNumber, first.invoiceNumber);
    QCOMPARE(first.fields.totalFen, std::optional<qint64>(200000));
}

// A file of several invoices, each page read as page 1 is: its text and its QR code, never page 1's.
void TestWorkerFields::laterPageCarriesItsOwnFields_data() {
    QTest::addColumn<InvoicePage>("second");
    QTest::addColumn<QStringList>("fields");

    const QString otherQr = QStringLiteral("01,32,,24312000000087654321,150.00,20240601,,C3D4");
    QTest::addRow("text without Unicode: the QR alone")
        << InvoicePage{otherQr, digitalInvoiceLines(), InvoiceWords::Outlines}
        << QStringList{"电子发票（普通发票）", "24312000000087654321", "2024-06-01", "", "150.00"};
    // The number and date of the QR win; the total is the text's.
    QTest::addRow("text and a QR that disagree")
        << InvoicePage{otherQr, digitalInvoiceLines()}
        << QStringList{"电子发票（增值税专用发票）", "24312000000087654321", "2024-06-01", "杭州样本服务有限公司",
                       "2000.00"};
    QTest::addRow("text, no QR") << InvoicePage{QString(), classicInvoiceLines()}
                                 << QStringList{"增值税普通发票", "12345678", "2019-12-10", "北京样本餐饮有限公司",
                                                "300.00"};
    QTest::addRow("a blank page") << InvoicePage{} << QStringList{"", "", "", "", ""};
}

void TestWorkerFields::laterPageCarriesItsOwnFields() {
    QFETCH(InvoicePage, second);
    QFETCH(QStringList, fields);
    QVERIFY(_dir.isValid());
    const QString path = _dir.filePath(QStringLiteral("%1.pdf").arg(++_files));
    writeFile(path, invoicePdf({InvoicePage{digitalQr, digitalInvoiceLines(), InvoiceWords::Outlines}, second}));

    PdfWorkerPool pool({}, 1);
    const PdfWorkerReply reply = blockingWait(pool.submit(PdfWorkerRequest::fields(path, 1)));
    QCOMPARE(shown(reply.fields), fields);
    // Page 1 asked the same way reads as the file's reading gives it.
    const PdfWorkerReply first = blockingWait(pool.submit(PdfWorkerRequest::fields(path, 0)));
    const PdfWorkerReply read = blockingWait(pool.submit(PdfWorkerRequest::read(path, Placement::None, true)));
    QCOMPARE(shown(first.fields), shown(read.fields));
    QCOMPARE(first.fields.number, QStringLiteral("24312000000012345678"));
}

// Vector sheets read the code off the picture the page embeds for it, however the issuer stored it; a
// picture that is no code, or one that cannot be decoded, leaves the code to the page's render as before.
void TestWorkerFields::codeStoredAsAPicture_data() {
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QStringList>("fields");

    const QStringList fromQr = {"电子发票（增值税专用发票）", "24312000000012345678", "2024-05-20", "", "2000.00"};
    const QStringList none = {"", "", "", "", ""};
    const auto outlines = [](QrPicture picture) {
        return qrPicturePdf(digitalQr, digitalInvoiceLines(), InvoiceWords::Outlines, picture);
    };
    QTest::addRow("grey") << outlines(QrPicture::Grey) << fromQr;
    QTest::addRow("1-bit mask, inverted") << outlines(QrPicture::InvertedMask) << fromQr;
    QTest::addRow("JPEG") << outlines(QrPicture::Jpeg) << fromQr;
    QTest::addRow("indexed colour") << outlines(QrPicture::IndexedColour) << fromQr;
    QTest::addRow("a picture that is no code: the drawn code serves") << outlines(QrPicture::NotACode) << fromQr;
    QTest::addRow("declares 100000 x 100000") << outlines(QrPicture::HugeDeclared) << none;
    QTest::addRow("stream cut short") << outlines(QrPicture::Truncated) << none;
    // The text tells the invoice: a code's picture away from the corner is not the invoice's.
    QTest::addRow("text, and a picture of a code away from the corner")
        << qrPicturePdf(classicQr, digitalInvoiceLines(), InvoiceWords::Text, QrPicture::Grey, {560, 20})
        << QStringList{"电子发票（增值税专用发票）", "24312000000012345678", "2024-05-20", "杭州样本服务有限公司",
                       "2000.00"};
    QTest::addRow("text, and a picture of a code that disagrees, in the corner")
        << qrPicturePdf(classicQr, digitalInvoiceLines(), InvoiceWords::Text, QrPicture::Grey)
        << QStringList{"电子发票（增值税专用发票）", "12345678", "2019-12-10", "杭州样本服务有限公司", "2000.00"};
}

void TestWorkerFields::codeStoredAsAPicture() {
    QFETCH(QByteArray, pdf);
    QFETCH(QStringList, fields);
    QVERIFY(_dir.isValid());
    const QString path = _dir.filePath(QStringLiteral("%1.pdf").arg(++_files));
    writeFile(path, pdf);

    PdfWorkerPool pool({}, 1);
    const PdfWorkerReply reply =
        blockingWait(pool.submit(PdfWorkerRequest::read(path, Placement::Vector, false)));
    QCOMPARE(shown(reply.fields), fields);
    // The page is placed as vectors all the same: what the code's picture holds is no reason to refuse it.
    QCOMPARE(reply.placed, Placement::Vector);
    QVERIFY2(reply.placeStatus == PdfWorkerReply::Status::Ok && !reply.vectorPage.isNull(),
             qPrintable(reply.placeMessage));
}

QTEST_MAIN(TestWorkerFields)
#include "tst_worker_fields.moc"
