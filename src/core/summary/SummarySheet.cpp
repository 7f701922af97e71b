/*
 * Lays the summary out by hand with one QPainter on a PDF held in memory, so the coordinates below
 * are points from the page's top left corner. pdf() walks the pages and carries a running `top`
 * that moves down after each row. The header, the invoices and the totals all pass through drawRow
 * as lists of eight texts, which keeps their columns aligned, and drawRow leaves the fitting of
 * each text to drawFitted. Nothing is kept between calls.
 */
#include "summary/SummarySheet.h"

#include "invoices/Money.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <array>

namespace tessavo {

namespace {

using Field = InvoiceFields::Field;

constexpr qreal margin = 40;
// A full last page only just fits A4's 842 points: the table starts at 92, header, 36 rows and
// totals take 38 * 17 = 646, the plan sentence stands at 758 and the signature lines at 800. A
// taller row needs a smaller rowsPerPage.
constexpr qreal rowHeight = 17;
constexpr qreal cellFont = 8;
constexpr qreal smallestFont = 5.5;
// 序号, 发票号码, 开票日期, 类型, 销售方, 金额, 税额, 价税合计: 515 pt, the width of A4 within the margins.
constexpr std::array<qreal, 8> widths = {26, 96, 56, 80, 83, 60, 52, 62};

QFont font(qreal points, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// `text` in `cell`, set smaller while it does not fit, then cut. A sum is never cut: a claim with
// "¥47,263.…" on it is worse than one in small print.
void drawFitted(QPainter& painter, const QRectF& cell, const QString& text, Qt::Alignment align, bool bold,
                bool isMoney) {
    const QRectF inner = cell.adjusted(2.5, 0, -2.5, 0);
    const qreal smallest = isMoney ? 3 : smallestFont;
    qreal size = cellFont;
    QFont f = font(size, bold);
    // Half-point steps from 8 down to the floor, 5.5 for words and 3 for sums; the max keeps the
    // last step from passing the floor.
    while (QFontMetricsF(f).horizontalAdvance(text) > inner.width() && size > smallest) {
        size = std::max(smallest, size - 0.5);
        f = font(size, bold);
    }
    painter.setFont(f);
    const QString shown = isMoney ? text : QFontMetricsF(f).elidedText(text, Qt::ElideRight, inner.width());
    painter.drawText(inner, static_cast<int>(align | Qt::AlignVCenter), shown);
}

// The texts come in the column order of `widths`, the three sums last. A sum that was not read
// gives an empty cell rather than a zero.
QStringList cells(const InvoiceSummary::Row& row) {
    const InvoiceFields& f = row.fields;
    const auto money = [](const std::optional<qint64>& fen) {
        return fen ? Money::display(*fen) : QString();
    };
    return {QString::number(row.index), f.text(Field::Number), f.text(Field::Date), f.text(Field::Kind),
            f.text(Field::SellerName),  money(f.amountFen),    money(f.taxFen),     money(f.totalFen)};
}

// One row of the table at `top`; the money columns are set right, the others left.
void drawRow(QPainter& painter, qreal top, const QStringList& texts, bool bold) {
    qreal left = margin;
    for (int column = 0; column < 8; ++column) {
        const QRectF cell(left, top, widths[column], rowHeight);
        painter.drawRect(cell);
        const Qt::Alignment align =
            column >= 5 ? Qt::AlignRight : (column == 0 ? Qt::AlignHCenter : Qt::AlignLeft);
        // value() gives an empty string past the end of a short list, so the box is still drawn.
        // Columns 5 to 7 count as money in every row, the header included.
        drawFitted(painter, cell, texts.value(column), align, bold, column >= 5);
        left += widths[column];
    }
}

// "报销人", "审核", "日期", each with a line to write on.
void drawSignatureFields(QPainter& painter, qreal top) {
    // `top` is the baseline of the labels, not their upper edge, because they are drawn at a
    // point.
    painter.setFont(font(10));
    const QStringList labels = {QStringLiteral("报销人："), QStringLiteral("审核："),
                                QStringLiteral("日期：")};
    const qreal slot = (595.28 - 2 * margin) / 3;
    for (int i = 0; i < labels.size(); ++i) {
        const qreal left = margin + i * slot;
        const qreal labelWidth = QFontMetricsF(painter.font()).horizontalAdvance(labels[i]);
        painter.drawText(QPointF(left, top), labels[i]);
        // Ends 16 points before the next slot, so that the three lines stay apart.
        painter.drawLine(QPointF(left + labelWidth + 2, top + 2), QPointF(left + slot - 16, top + 2));
    }
}

} // namespace

QByteArray SummarySheet::pdf(const InvoiceSummary& summary) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins of its own the writer puts the origin at the paper's corner; `margin` does
    // the rest.
    writer.setPageMargins({});
    writer.setResolution(72); // one unit a point
    writer.setTitle(QStringLiteral("发票汇总表"));
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 0.6));

    const QList<InvoiceSummary::Row>& rows = summary.rows();
    // Rounded up: 36 invoices make one page, 37 make two. None at all still makes one, with the
    // header and the totals.
    const int pages = std::max<int>(1, static_cast<int>((rows.size() + rowsPerPage - 1) / rowsPerPage));
    for (int page = 0; page < pages; ++page) {
        // The painter already starts on a first page, so only the later ones are asked for.
        if (page > 0)
            writer.newPage();
        painter.setFont(font(18, true));
        painter.drawText(QRectF(margin, margin, 595.28 - 2 * margin, 30), Qt::AlignCenter,
                         QStringLiteral("发票汇总表"));
        painter.setFont(font(9));
        const QString pageNote =
            pages > 1 ? QStringLiteral("第 %1 / %2 页").arg(page + 1).arg(pages) : QString();
        painter.drawText(QRectF(margin, margin + 32, 595.28 - 2 * margin, 14),
                         Qt::AlignRight | Qt::AlignVCenter, pageNote);
        painter.drawText(QRectF(margin, margin + 32, 595.28 - 2 * margin, 14),
                         Qt::AlignLeft | Qt::AlignVCenter, summary.countSentence());

        qreal top = margin + 52;
        drawRow(painter, top, InvoiceSummary::header(), true);
        top += rowHeight;
        // The second page starts at row 36 and ends at row 71, or sooner where the rows run out.
        const qsizetype first = static_cast<qsizetype>(page) * rowsPerPage;
        for (qsizetype i = first; i < std::min<qsizetype>(rows.size(), first + rowsPerPage); ++i) {
            drawRow(painter, top, cells(rows[i]), false);
            top += rowHeight;
        }
        if (page + 1 < pages)
            continue;
        // Eight texts again, as cells() gives them: the count stands under the invoice numbers and
        // the sums under their own columns.
        drawRow(painter, top,
                {QStringLiteral("合计"), QStringLiteral("%1 张").arg(summary.count()), QString(), QString(),
                 QString(), Money::display(summary.amountFen()), Money::display(summary.taxFen()),
                 Money::display(summary.totalFen())},
                true);
        top += rowHeight + 20;
        painter.setFont(font(10, true));
        painter.drawText(QPointF(margin, top), summary.planSentence());
        drawSignatureFields(painter, top + 40);
    }
    // Finishes the document into the buffer; `bytes` is not a complete PDF before this.
    painter.end();
    return bytes;
}

} // namespace tessavo
