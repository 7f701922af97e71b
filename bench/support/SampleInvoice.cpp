#include "support/SampleInvoice.h"

#include <QPainter>
#include <QPdfWriter>

namespace tessavo::bench {

void writeInvoice(const QString& path, QSizeF points, int pages, int seed) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(18);
        painter.setFont(font);
        painter.drawText(QPointF(30, 40),
                         QStringLiteral("电子发票（普通发票） Invoice No. %1").arg(10000 + seed));
        font.setPixelSize(10);
        painter.setFont(font);
        const int rows = int(points.height() / 40);
        for (int row = 0; row < rows; ++row) {
            const double y = 80 + row * 20;
            painter.drawText(QPointF(30, y),
                             QStringLiteral("%1  服务费 Service item %2").arg(row + 1).arg(seed * 7 + row));
            painter.drawText(QPointF(points.width() - 120, y), QStringLiteral("¥ %1.%2")
                                                                   .arg(100 + row * seed % 900)
                                                                   .arg(row % 100, 2, 10, QLatin1Char('0')));
            painter.drawLine(QPointF(30, y + 5), QPointF(points.width() - 30, y + 5));
        }
        painter.setPen(QPen(Qt::red, 3));
        painter.drawEllipse(QPointF(points.width() - 90, 70), 50, 35); // a seal
        painter.setPen(Qt::black);
    }
}

QStringList writeSamplePile(const QString& folder) {
    QStringList paths;
    for (int i = 0; i < 200; ++i) {
        const QString path = folder + QStringLiteral("/invoice_%1.pdf").arg(i, 3, 10, QLatin1Char('0'));
        const bool multi = i % 33 == 32;
        const bool large = !multi && i % 8 == 7;
        writeInvoice(path, large ? QSizeF(595.2756, 841.8898) : QSizeF(680.315, 396.85),
                     multi ? 2 + i % 2 : 1, i);
        paths.append(path);
    }
    return paths;
}

} // namespace tessavo::bench
