#include "support/QrInvoice.h"

#include "support/QrImage.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

namespace tessavo::bench {

using tessavo::testing::qrImage;

QByteArray qrInvoice(int seed) {
    const QString number = QStringLiteral("2431200000%1").arg(seed + 1000000000, 10, 10, QLatin1Char('0'));
    const qint64 amountFen = 10000 + seed * 137;
    const qint64 taxFen = amountFen * 6 / 100;
    const auto yuan = [](qint64 fen) {
        return QString::number(fen / 100) + QLatin1Char('.') +
               QString::number(fen % 100).rightJustified(2, QLatin1Char('0'));
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(240, 140), QPageSize::Millimeter));
    writer.setPageMargins({});
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawImage(
        QRectF(20, 15, 56, 56),
        qrImage(QStringLiteral("01,32,,%1,%2,20240520,,B0E4").arg(number, yuan(amountFen + taxFen))));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(9);
    painter.setFont(font);
    painter.drawText(260, 30, QStringLiteral("电子发票（普通发票）"));
    painter.drawText(480, 30, QStringLiteral("发票号码：") + number);
    painter.drawText(480, 45, QStringLiteral("开票日期：2024年05月20日"));
    painter.drawText(30, 95, QStringLiteral("购买方信息 名称：上海示例科技有限公司"));
    painter.drawText(30, 110, QStringLiteral("统一社会信用代码/纳税人识别号：91310115MA1K4ABC12"));
    painter.drawText(350, 95, QStringLiteral("销售方信息 名称：杭州样本服务有限公司 %1").arg(seed));
    painter.drawText(350, 110, QStringLiteral("统一社会信用代码/纳税人识别号：913301061234567890"));
    painter.drawRect(QRectF(20, 120, 640, 220));
    painter.drawText(30, 140, QStringLiteral("项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额"));
    painter.drawText(
        30, 160,
        QStringLiteral("*信息技术服务*技术服务费 次 1 %1 %1 6% %2").arg(yuan(amountFen), yuan(taxFen)));
    painter.drawText(30, 300, QStringLiteral("合 计 ¥%1 ¥%2").arg(yuan(amountFen), yuan(taxFen)));
    painter.drawText(30, 325,
                     QStringLiteral("价税合计（大写） 圆整 （小写）¥%1").arg(yuan(amountFen + taxFen)));
    painter.end();
    return bytes;
}

QStringList writeQrPile(const QString& folder) {
    QStringList paths;
    for (int seed = 0; seed < qrPileSize; ++seed) {
        const QString path = folder + QStringLiteral("/invoice_%1.pdf").arg(seed, 3, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(qrInvoice(seed)) < 0)
            return {};
        paths.append(path);
    }
    return paths;
}

} // namespace tessavo::bench
