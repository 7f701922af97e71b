#include "ui/DropArea.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace tessavo {

namespace {

// Drawn above the content so that the tint covers the lists and the viewer too; it never takes input.
class DragHighlight : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        static const QColor blue(0x21, 0x96, 0xF3);
        QPainter p(this);
        QColor tint = blue;
        tint.setAlphaF(0.1f);
        p.fillRect(rect(), tint);
        constexpr int border = 3;
        p.setPen(QPen(blue, border));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(border / 2.0, border / 2.0, -border / 2.0, -border / 2.0));
    }
};

} // namespace

DropArea::DropArea(QWidget* parent)
    : QWidget(parent)
    , _highlight(new DragHighlight(this)) {
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _highlight->setObjectName(QStringLiteral("dragHighlight"));
    _highlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    _highlight->hide();
}

void DropArea::setContent(QWidget* content) {
    layout()->addWidget(content);
    _highlight->raise();
}

void DropArea::setHighlighted(bool highlighted) {
    _highlight->setVisible(highlighted);
    if (highlighted) {
        _highlight->setGeometry(rect());
        _highlight->raise();
    }
}

bool DropArea::isHighlighted() const {
    return !_highlight->isHidden();
}

void DropArea::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    emit dragEntered();
}

void DropArea::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void DropArea::dragLeaveEvent(QDragLeaveEvent*) {
    emit dragLeft();
}

void DropArea::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    emit dragLeft();
    emit dropped(paths);
}

void DropArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _highlight->setGeometry(rect());
}

} // namespace tessavo
