/*
 * Paints a file's row into one cell and turns mouse releases on it into signals. paint() reads the
 * roles of the index, has layOut() share out the width between name, tag and mark, and then fits
 * the copies badge into the name's part. Painting, clicks and the tooltip take the bin's place
 * from the same deleteButtonRect(), so what is drawn and what reacts stay together. Colours and
 * icons are prepared in the constructor, and a row's state comes from the model each time.
 */
#include "pages/FileRowDelegate.h"

#include "app/AppDefaults.h"
#include "home/FileListModel.h"
#include "intake/FileCheck.h"
#include "intake/FileCopies.h"
#include "ui/ColorScheme.h"
#include "ui/Icons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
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

// The order is shared with kindIcons() and the two icon arrays: paint() looks up a position here
// and uses it there.
constexpr std::array<Icon, 3> kinds{Icon::PdfDocument, Icon::OfdDocument, Icon::Picture};

std::array<QIcon, 3> kindIcons(const QColor& colour) {
    return {makeIcon(kinds[0], colour), makeIcon(kinds[1], colour), makeIcon(kinds[2], colour)};
}

QColor tint(QColor colour, qreal opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}
} // namespace

// The colours come from the application's palette as it is at construction. _printedBackground
// already has its transparency, while the tag colours are opaque and paint() thins them for their
// fills.
FileRowDelegate::FileRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , _selectedBackground(ColorScheme::forPalette(QApplication::palette()).primarySurface)
    , _tagText(ColorScheme::forPalette(QApplication::palette()).onSurfaceVariant)
    , _tagWarning(ColorScheme::forPalette(QApplication::palette()).warning)
    , _tagError(ColorScheme::forPalette(QApplication::palette()).error)
    , _selectedKinds(kindIcons(ColorScheme::forPalette(QApplication::palette()).primary))
    , _plainKinds(kindIcons(plainIcon))
    , _bin(makeIcon(Icon::Bin, ColorScheme::forPalette(QApplication::palette()).onSurfaceVariant))
    , _printedBackground(tint(ColorScheme::forPalette(QApplication::palette()).warning, 0.14))
    , _printedText(ColorScheme::forPalette(QApplication::palette()).warning)
    , _copiesBackground(ColorScheme::forPalette(QApplication::palette()).primary)
    , _copiesText(ColorScheme::forPalette(QApplication::palette()).onPrimary) {}

// The ending is lowered and given its dot, so "scan.PDF" is compared as ".pdf". PDF and OFD must
// be tested first, because any other ending found in invoiceEndings counts as a picture. The
// result is one of the three in `kinds`, which paint() relies on.
Icon FileRowDelegate::iconFor(const QString& path) {
    const QString ending = QLatin1Char('.') + QFileInfo(path).suffix().toLower();
    if (ending == QLatin1String(".pdf"))
        return Icon::PdfDocument;
    if (ending == QLatin1String(".ofd"))
        return Icon::OfdDocument;
    const auto& endings = AppDefaults::invoiceEndings;
    return std::find(endings.begin(), endings.end(), ending) != endings.end() ? Icon::Picture
                                                                               : Icon::PdfDocument;
}

// QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide and 40 high at 0,0 the
// button starts at 299 - 6 - 32 + 1 = 262 and 4 from the top, which leaves 6 pixels free at its
// right.
QRect FileRowDelegate::deleteButtonRect(const QRect& row) {
    constexpr int button = 32;
    return {row.right() - padding / 2 - button + 1, row.top() + (row.height() - button) / 2, button, button};
}

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // The highlight follows the model's role and not the style's selected state, as the list's
    // view has its own selection switched off.
    const bool selected = index.data(FileListModel::SelectedRole).toBool();
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected)
        painter->fillRect(row, _selectedBackground);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, option.palette.color(QPalette::AlternateBase));

    const QRect icon(row.left() + padding, row.top() + (row.height() - iconSize) / 2, iconSize, iconSize);
    // iconFor() returns only icons that are in `kinds`, so the search succeeds and the position
    // fits both arrays.
    const auto kind = std::size_t(
        std::find(kinds.begin(), kinds.end(), iconFor(index.data(FileListModel::PathRole).toString())) -
        kinds.begin());
    (selected ? _selectedKinds : _plainKinds).at(kind).paint(painter, icon);

    const QRect bin = deleteButtonRect(row);
    // The inset of 7 on each side leaves an 18 pixel icon in the 32 pixel button, so the clickable
    // area is larger than the picture.
    _bin.paint(painter, bin.adjusted(7, 7, -7, -7));

    const auto verdict = FileCheck::Verdict(index.data(FileListModel::VerdictRole).toInt());
    // Failure and earlier printing share one mark: a failed text, when there is one, takes the
    // place of the printed label.
    const QString failed = index.data(FileListModel::FailedRole).toString();
    const bool warning = verdict == FileCheck::Verdict::Unreadable || verdict == FileCheck::Verdict::MultiPage;
    const RowLayout layout =
        layOut(row, option.font, selected, index.data(Qt::DisplayRole).toString(),
               index.data(FileListModel::TagRole).toString(), warning,
               failed.isEmpty() ? index.data(FileListModel::PrintedRole).toString() : failed);
    painter->setFont(layout.tagFont);
    if (!layout.tag.isEmpty()) {
        const QColor colour = verdict == FileCheck::Verdict::Unreadable  ? _tagError
                              : verdict == FileCheck::Verdict::MultiPage ? _tagWarning
                                                                         : _tagText;
        QColor fill = colour;
        fill.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(layout.tagBox, 4, 4);
        painter->setPen(colour);
        painter->drawText(layout.tagBox, Qt::AlignCenter, layout.tag);
    }
    if (!layout.mark.isEmpty()) {
        // _printedBackground is transparent from the constructor, so only the opaque error colour
        // is thinned here.
        QColor fill = failed.isEmpty() ? _printedBackground : _tagError;
        if (!failed.isEmpty())
            fill.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(layout.markBox, 4, 4);
        painter->setPen(failed.isEmpty() ? _printedText : _tagError);
        painter->drawText(layout.markBox, Qt::AlignCenter, layout.mark);
    }
    QFont font = option.font;
    font.setBold(selected);
    QRect nameBox = layout.nameBox;
    QString name = layout.name;
    // The copies follow the name, which gives up room for them.
    const QString copies = FileCopies::label(index.data(FileListModel::CopiesRole).toInt());
    // layOut() knows nothing of the copies, so the name box is narrowed here: a label 18 pixels
    // wide gets a box of 30, and the name loses 36 with the gap.
    if (!copies.isEmpty()) {
        const QFontMetrics nameMetrics(font);
        const int width = QFontMetrics(layout.tagFont).horizontalAdvance(copies) + 12;
        nameBox.setRight(nameBox.right() - width - 6);
        // Cut anew from the full name, since layout.name may already hold an ellipsis for the
        // wider box.
        name =
            nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameBox.width());
        const int height = QFontMetrics(layout.tagFont).height() + 4;
        // Placed after the name's drawn width and not at the end of its box, so the badge stays
        // beside a short name.
        const QRect copiesBox(nameBox.left() + nameMetrics.horizontalAdvance(name) + 6,
                              row.top() + (row.height() - height) / 2, width, height);
        painter->setFont(layout.tagFont);
        painter->setPen(Qt::NoPen);
        painter->setBrush(_copiesBackground);
        painter->drawRoundedRect(copiesBox, 4, 4);
        painter->setPen(_copiesText);
        painter->drawText(copiesBox, Qt::AlignCenter, copies);
    }
    // The tag font or a badge's pen may still be set on the painter, so the name sets both for
    // itself.
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft, name);
    painter->restore();
}

// In a 400 pixel row at 0 the bin starts at 362 and the icon ends at 33, so room is 301 and
// tagRoom 301 - 96 = 205. A tag of 100 and a mark of 130 need 236 with their gap: a plain tag is
// dropped, a warning tag stays and the mark is cut to 205 - 106 = 99, leaving the name 102.
FileRowDelegate::RowLayout FileRowDelegate::layOut(const QRect& row, const QFont& font, bool selected,
                                                   const QString& name, QString tag, bool warningTag,
                                                   QString mark) {
    constexpr int tagPadding = 12;
    constexpr int tagGap = 6;
    RowLayout layout;
    layout.tagFont = font;
    layout.tagFont.setPointSizeF(font.pointSizeF() * 0.85);
    const QFontMetrics tagMetrics(layout.tagFont);
    const int iconRight = row.left() + padding + iconSize - 1;
    const QRect bin = deleteButtonRect(row);
    // The 16 covers the gap of 4 beside the bin and two tag gaps of 6. On a very narrow row the
    // room stops at 0 instead of turning negative.
    const int room = std::max(0, bin.left() - iconRight - padding - 16);
    const int tagRoom = room - std::min(96, room / 2);
    int tagWidth = tag.isEmpty() ? 0 : tagMetrics.horizontalAdvance(tag) + tagPadding;
    int markWidth = mark.isEmpty() ? 0 : tagMetrics.horizontalAdvance(mark) + tagPadding;
    if (tagWidth > 0 && markWidth > 0 && tagWidth + tagGap + markWidth > tagRoom && !warningTag) {
        tagWidth = 0;
        tag.clear();
    }
    // A text that is too wide is cut to the limit less its padding, so a limit of 99 leaves 87 for
    // the letters. Below 36 the text is dropped and its width becomes 0, which later leaves its
    // box out.
    const auto fit = [&tagMetrics](QString& text, int& width, int limit) {
        if (width <= limit)
            return;
        text = limit >= 3 * tagPadding ? tagMetrics.elidedText(text, Qt::ElideRight, limit - tagPadding)
                                       : QString();
        width = text.isEmpty() ? 0 : limit;
    };
    // The tag goes first because the mark gets only what the tag leaves.
    fit(tag, tagWidth, tagRoom);
    fit(mark, markWidth, tagRoom - (tagWidth > 0 ? tagWidth + tagGap : 0));
    const int top = row.top() + (row.height() - tagMetrics.height() - 4) / 2;
    layout.tagBox = QRect(bin.left() - 4 - tagWidth, top, tagWidth, tagMetrics.height() + 4);
    layout.tag = tag;
    // textRight is the first pixel past the free space and moves left with each box placed, so the
    // name takes what remains.
    int textRight = tagWidth > 0 ? layout.tagBox.left() - tagGap : bin.left() - 4;
    if (markWidth > 0) {
        layout.markBox = QRect(textRight - markWidth, top, markWidth, tagMetrics.height() + 4);
        layout.mark = mark;
        textRight = layout.markBox.left() - tagGap;
    }
    layout.nameBox = QRect(iconRight + padding, row.top(), textRight - iconRight - padding, row.height());
    // Bold letters are wider, so a selected row's name has to be measured in the same bold font
    // that paint() uses.
    QFont nameFont = font;
    nameFont.setBold(selected);
    // In the middle: invoice files differ past their common start ("dzfp_<number>_<seller>.pdf").
    layout.name = QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, layout.nameBox.width());
    return layout;
}

// The width is 0 because the header decides how wide the column is; only the height counts.
QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, rowHeight};
}

// Acts on the release of the left button inside the cell and leaves other events unhandled. The
// row sent is that of the index, so a view on a sorting proxy sends proxy rows, which the receiver
// has to map.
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

// Only the bin has a tooltip of its own; elsewhere the base class shows the one the model gives
// for the cell.
bool FileRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && deleteButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("删除"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace tessavo
