#pragma once

#include "ui/Icons.h"

#include <QStyledItemDelegate>

#include <array>

namespace tessavo {

// Draws a file row (its kind's icon, display name, its copies when more than one, when it was printed before,
// what the check found, bin button) and turns clicks into row taps and deletions.
// Rows are painted, not built from widgets, so a long list costs only the rows in view.
class FileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FileRowDelegate(QObject* parent = nullptr);

    static constexpr int rowHeight = 40;
    // Where the bin button of a row drawn in `row` sits.
    static QRect deleteButtonRect(const QRect& row);
    // The icon of a row, by the file's ending: OFD, a picture, or else PDF. (A picture named .pdf is read
    // as the picture it is; its row still shows what its name says, as the file manager does.)
    static Icon iconFor(const QString& path);

    // Where a row's parts go and what they show: the check's tag left of the bin, the mark (failed in a
    // batch, or else printed before) left of it, each as wide as its text, the name, cut in the middle,
    // in the rest. The name keeps at least 96 pixels, or half the room when that is less, so no tag ever
    // takes the whole row. When both tags do not fit, a warning tag stays and the mark is cut; a plain
    // tag goes first (it is in the tooltip and the plan line). A tag left too narrow is dropped.
    struct RowLayout {
        QFont tagFont;
        QRect nameBox;
        QString name;
        QRect tagBox; // empty with `tag`
        QString tag;
        QRect markBox; // empty with `mark`
        QString mark;
    };
    static RowLayout layOut(const QRect& row, const QFont& font, bool selected, const QString& name, QString tag,
                            bool warningTag, QString mark);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void rowClicked(int row);
    void deleteClicked(int row);

private:
    // Made once: every visible row draws them on every paint.
    QColor _selectedBackground;
    QColor _tagText;    // a row the run takes as it is
    QColor _tagWarning; // skipped
    QColor _tagError;   // unreadable
    std::array<QIcon, 3> _selectedKinds; // PDF, OFD, picture
    std::array<QIcon, 3> _plainKinds;
    QIcon _bin;
    QColor _printedBackground;
    QColor _printedText;
    QColor _copiesBackground; // "×2" after the name
    QColor _copiesText;
};

} // namespace tessavo
