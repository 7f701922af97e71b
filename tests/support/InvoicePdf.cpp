/*
 * Renders invoice pages into a PDF held in memory. Both invoicePdf overloads hand a drawing
 * callback to invoicePages, which owns the writer and painter and moves from page to page, while
 * drawInvoice places the QR and the text. The line lists at the end are sample text to pass in as
 * `lines`.
 */
#include "support/InvoicePdf.h"

#include "support/QrImage.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

namespace tessavo::testing {

namespace {

void drawInvoice(QPainter& painter, const QString& payload, const QStringList& lines, InvoiceWords words,
                 QPointF qrAt) {
    // qrImage gives one pixel a module and drawImage scales it to 56 pt, so the printed code keeps
    // its size however many modules the payload needs.
    if (!payload.isEmpty())
        painter.drawImage(QRectF(qrAt, QSizeF(56, 56)), qrImage(payload));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(9);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    // Baselines start at 30 pt and step by 16, with no wrapping or page break: the 397 pt high
    // page has room for 23 lines, the last at 382.
    qreal y = 30;
    for (const QString& line : lines) {
        if (words == InvoiceWords::Text) {
            painter.drawText(QPointF(200, y), line);
        } else {
            QPainterPath path;
            path.addText(QPointF(200, y), font, line);
            painter.fillPath(path, Qt::black);
        }
        y += 16;
    }
}

// Draws each page with `draw(painter, index)` on 240 x 140 mm pages at one unit per point.
template <typename Draw>
QByteArray invoicePages(qsizetype count, Draw draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(240, 140), QPageSize::Millimeter));
    writer.setPageMargins({});
    writer.setResolution(72);
    QPainter painter(&writer);
    for (qsizetype i = 0; i < count; ++i) {
        // The painter has already opened the first page; a newPage() there would leave a blank one
        // in front.
        if (i > 0)
            writer.newPage();
        draw(painter, i);
    }
    // end() writes the PDF's closing parts into `bytes`, so it must come before the return.
    painter.end();
    return bytes;
}

} // namespace

QByteArray invoicePdf(const QString& payload, const QStringList& lines, InvoiceWords words, QPointF qrAt) {
    return invoicePages(1, [&](QPainter& painter, qsizetype) { drawInvoice(painter, payload, lines, words, qrAt); });
}

QByteArray invoicePdf(const QList<InvoicePage>& pages) {
    return invoicePages(pages.size(), [&](QPainter& painter, qsizetype i) {
        drawInvoice(painter, pages[i].payload, pages[i].lines, pages[i].words, {22, 16});
    });
}

QStringList classicInvoiceLines() {
    return {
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
}

QStringList digitalInvoiceLines() {
    return {
        QStringLiteral("电子发票（增值税专用发票）"),
        QStringLiteral("发票号码：24312000000012345678"),
        QStringLiteral("开票日期：2024年05月20日"),
        QStringLiteral("购买方信息 名称：上海示例科技有限公司"),
        QStringLiteral("销售方信息 名称：杭州样本服务有限公司"),
        QStringLiteral("项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额"),
        QStringLiteral("合 计 ¥1,886.79 ¥113.21"),
        QStringLiteral("价税合计（大写） 贰仟元整 （小写）¥2,000.00"),
    };
}

} // namespace tessavo::testing
