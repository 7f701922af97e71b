#include "InvoicePageFields.h"
#include "support/QrImage.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTest>

using namespace tessavo;
using Field = InvoiceFields::Field;

using tessavo::testing::qrImage;

namespace {

enum class Words { Text, Outlines }; // outlines: drawn as paths, the page has no text to read

// A 240 x 140 mm invoice page: the QR (none when `payload` is empty) at the top left where invoices
// print it, the lines one under another, as QPdfWriter lays them out with an embedded CJK font.
QByteArray invoicePdf(const QString& payload, const QStringList& lines, Words words = Words::Text) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(240, 140), QPageSize::Millimeter));
    writer.setPageMargins({});
    writer.setResolution(72);
    QPainter painter(&writer);
    if (!payload.isEmpty())
        painter.drawImage(QRectF(22, 16, 56, 56), qrImage(payload));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(9);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal y = 30;
    for (const QString& line : lines) {
        if (words == Words::Text) {
            painter.drawText(QPointF(200, y), line);
        } else {
            QPainterPath path;
            path.addText(QPointF(200, y), font, line);
            painter.fillPath(path, Qt::black);
        }
        y += 16;
    }
    painter.end();
    return bytes;
}

const QStringList classicLines = {
    QStringLiteral("上海增值税电子普通发票"),
    QStringLiteral("发票代码：031001900111"),
    QStringLiteral("发票号码：12345678"),
    QStringLiteral("开票日期：2019年12月10日"),
    QStringLiteral("购买方 名 称：上海示例科技有限公司 纳税人识别号：913101157654321098"),
    QStringLiteral("货物或应税劳务、服务名称 规格型号 单位 数量 单价 金额 税率 税额"),
    QStringLiteral("合 计 ¥283.02 ¥16.98"),
    QStringLiteral("价税合计（大写） 叁佰元整 （小写）¥300.00"),
    QStringLiteral("销售方 名 称：北京样本餐饮有限公司 纳税人识别号：110105123456789"),
};

const QStringList digitalLines = {
    QStringLiteral("电子发票（增值税专用发票）"),
    QStringLiteral("发票号码：24312000000012345678"),
    QStringLiteral("开票日期：2024年05月20日"),
    QStringLiteral("购买方信息 名称：上海示例科技有限公司"),
    QStringLiteral("销售方信息 名称：杭州样本服务有限公司"),
    QStringLiteral("项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额"),
    QStringLiteral("合 计 ¥1,886.79 ¥113.21"),
    QStringLiteral("价税合计（大写） 贰仟元整 （小写）¥2,000.00"),
};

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
    QTest::addRow("a QR with a verification URL, a text of other words")
        << invoicePdf(QStringLiteral("https://bcfp.example.gov.cn/verify/scan?bill_num=87654321&bill_code="
                                     "144031909110&total_amount=31800"),
                      {QStringLiteral("深圳电子普通发票"), QStringLiteral("合计金额 叁佰壹拾捌元整")})
        << QStringList{"", "144031909110", "87654321", "", "", "", "", "", "", "", "318.00"};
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
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QCOMPARE(document.status(), QPdfDocument::Status::Ready);
    const QImage render = document.render(0, (document.pagePointSize(0) * 2).toSize());

    const InvoiceFields read = InvoicePageFields::read(document.getAllText(0).text(), render);
    QStringList values;
    for (int f = 0; f < InvoiceFields::fieldCount; ++f)
        values.append(read.text(static_cast<Field>(f)));
    QCOMPARE(values, fields);
    QVERIFY(read.disagreements.isEmpty());
}

QTEST_MAIN(TestInvoicePages)
#include "tst_invoice_pages.moc"
