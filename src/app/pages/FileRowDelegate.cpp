#include "pages/FileRowDelegate.h"

#include "intake/FileCheck.h"
#include "home/FileListModel.h"
#include "ui/ColorScheme.h"
#include "ui/Icons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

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
    , _tagText(ColorScheme::forPalette(QApplication::palette()).onSurfaceVariant)
    , _tagWarning(ColorScheme::forPalette(QApplication::palette()).warning)
    , _tagError(ColorScheme::forPalette(QApplication::palette()).error)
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

    // The check's tag sits left of the bin and the mark (failed in a batch, or else printed before) left
    // of it, each as wide as its text; the name takes what is left, but never less than nameRoom: in a
    // narrow pane the check goes first (it is in the tooltip and the plan line), then the mark is cut.
    const auto verdict = FileCheck::Verdict(index.data(FileListModel::VerdictRole).toInt());
    const QString tag = index.data(FileListModel::TagRole).toString();
    const QString failed = index.data(FileListModel::FailedRole).toString();
    QString mark = failed.isEmpty() ? index.data(FileListModel::PrintedRole).toString() : failed;
    QFont tagFont = option.font;
    tagFont.setPointSizeF(tagFont.pointSizeF() * 0.85);
    const QFontMetrics tagMetrics(tagFont);
    constexpr int tagPadding = 12;
    constexpr int nameRoom = 96;
    const int tagRoom = std::max(0, bin.left() - icon.right() - padding - 16 - nameRoom);
    int tagWidth = tag.isEmpty() ? 0 : tagMetrics.horizontalAdvance(tag) + tagPadding;
    int markWidth = mark.isEmpty() ? 0 : tagMetrics.horizontalAdvance(mark) + tagPadding;
    if (tagWidth + markWidth > tagRoom && markWidth > 0)
        tagWidth = 0;
    if (tagWidth > tagRoom)
        tagWidth = 0;
    if (markWidth > tagRoom) {
        mark = tagMetrics.elidedText(mark, Qt::ElideRight, tagRoom - tagPadding);
        markWidth = mark.isEmpty() || tagRoom < 3 * tagPadding ? 0 : tagRoom;
    }
    const QRect tagBox(bin.left() - 4 - tagWidth, row.top() + (row.height() - tagMetrics.height() - 4) / 2,
                       tagWidth, tagMetrics.height() + 4);
    painter->setFont(tagFont);
    if (tagWidth > 0) {
        const QColor colour = verdict == FileCheck::Verdict::Unreadable  ? _tagError
                              : verdict == FileCheck::Verdict::MultiPage ? _tagWarning
                                                                         : _tagText;
        QColor fill = colour;
        fill.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(tagBox, 4, 4);
        painter->setPen(colour);
        painter->drawText(tagBox, Qt::AlignCenter, tag);
    }
    int textRight = tagWidth > 0 ? tagBox.left() - 6 : bin.left() - 4;
    if (markWidth > 0) {
        const QRect markBox(textRight - markWidth, tagBox.top(), markWidth, tagBox.height());
        QColor fill = failed.isEmpty() ? _printedBackground : _tagError;
        if (!failed.isEmpty())
            fill.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(markBox, 4, 4);
        painter->setPen(failed.isEmpty() ? _printedText : _tagError);
        painter->drawText(markBox, Qt::AlignCenter, mark);
        textRight = markBox.left() - 6;
    }

    QFont font = option.font;
    font.setBold(selected);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect text(icon.right() + padding, row.top(), textRight - icon.right() - padding, row.height());
    // In the middle: invoice files differ at the end of their names ("dzfp_<number>_<seller>.pdf").
    const QString name =
        QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, text.width());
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
