#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace tessavo::testing {

enum class InvoiceWords { Text, Outlines }; // outlines: drawn as paths, the page has no text to read

// A 240 x 140 mm invoice page: the QR (none when `payload` is empty) at `qrAt` (in points; by default
// the top left, where invoices print it), the lines one under another, as QPdfWriter lays them out with
// an embedded CJK font.
QByteArray invoicePdf(const QString& payload, const QStringList& lines,
                      InvoiceWords words = InvoiceWords::Text, QPointF qrAt = {22, 16});

// One page of a file of several invoices, drawn as invoicePdf draws its one page.
struct InvoicePage {
    QString payload;
    QStringList lines;
    InvoiceWords words = InvoiceWords::Text;
};
QByteArray invoicePdf(const QList<InvoicePage>& pages);

// The text of a classic VAT invoice (code 031001900111, number 12345678, ¥283.02 + ¥16.98 = ¥300.00 on
// 2019-12-10, seller 北京样本餐饮有限公司) and of a digital one (24312000000012345678, ¥1,886.79 +
// ¥113.21 = ¥2,000.00 on 2024-05-20, seller 杭州样本服务有限公司).
QStringList classicInvoiceLines();
QStringList digitalInvoiceLines();

} // namespace tessavo::testing
