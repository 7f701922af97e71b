#include "pages/FileRowDelegate.h"

#include "pages/FileListModel.h"
#include "ui/ColorScheme.h"
#include "ui/Icons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace tessavo {

namespace {
const QColor plainIcon(0xE5, 0x39, 0x35);
constexpr int iconSize = 22;
constexpr int padding = 12;

QColor tint(QColor colour, qreal opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}
} // namespace

FileRowDelegate::FileRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , _selectedBackground(ColorScheme::forPalette(QApplication::palette()).primarySurface)
    , _selectedPdf(makeIcon(Icon::PdfDocument, ColorScheme::forPalette(QApplication::palette()).primary))
    , _plainPdf(makeIcon(Icon::PdfDocument, plainIcon))
    , _bin(makeIcon(Icon::Bin, ColorScheme::forPalette(QApplication::palette()).onSurfaceVariant))
    , _printedBackground(tint(ColorScheme::forPalette(QApplication::palette()).warning, 0.14))
    , _printedText(ColorScheme::forPalette(QApplication::palette()).warning) {}

QRect FileRowDelegate::deleteButtonRect(const QRect& row) {
    constexpr int button = 32;
    return {row.right() - padding / 2 - button + 1, row.top() + (row.height() - button) / 2, button, button};
}

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const bool selected = index.data(FileListModel::SelectedRole).toBool();
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected)
        painter->fillRect(row, _selectedBackground);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, option.palette.color(QPalette::AlternateBase));

    const QRect icon(row.left() + padding, row.top() + (row.height() - iconSize) / 2, iconSize, iconSize);
    (selected ? _selectedPdf : _plainPdf).paint(painter, icon);

    const QRect bin = deleteButtonRect(row);
    _bin.paint(painter, bin.adjusted(7, 7, -7, -7));

    // A file printed before says when, in a tag before the bin; the name gives way to it.
    int textRight = bin.left() - 4;
    const QString printed = index.data(FileListModel::PrintedRole).toString();
    if (!printed.isEmpty()) {
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        const QFontMetrics metrics(small);
        const QRect tag(textRight - metrics.horizontalAdvance(printed) - 12,
                        row.top() + (row.height() - metrics.height() - 6) / 2,
                        metrics.horizontalAdvance(printed) + 12, metrics.height() + 6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(_printedBackground);
        painter->drawRoundedRect(tag, tag.height() / 2.0, tag.height() / 2.0);
        painter->setFont(small);
        painter->setPen(_printedText);
        painter->drawText(tag, Qt::AlignCenter, printed);
        textRight = tag.left() - 6;
    }

    QFont font = option.font;
    font.setBold(selected);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect text(icon.right() + padding, row.top(), textRight - icon.right() - padding, row.height());
    const QString name =
        QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
    painter->restore();
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, rowHeight};
}

bool FileRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    if (deleteButtonRect(option.rect).contains(mouse->position().toPoint()))
        emit deleteClicked(index.row());
    else
        emit rowClicked(index.row());
    return true;
}

bool FileRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && deleteButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("删除"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace tessavo
