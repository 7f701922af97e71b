#include "ui/DialogOverlay.h"

#include "ui/ColorScheme.h"
#include "ui/Focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tessavo {

namespace {

constexpr int cardRadius = 28;
constexpr int windowMargin = 24; // the card never touches the window's edges

} // namespace

DialogOverlay::DialogOverlay(QWidget* card, QWidget* host)
    : QWidget(host)
    , _card(card) {
    setObjectName(QStringLiteral("dialogOverlay"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(windowMargin, windowMargin, windowMargin, windowMargin);
    layout->addWidget(card, 0, Qt::AlignCenter);
    setGeometry(host->rect());
    host->installEventFilter(this);
    hide();
}

QRect DialogOverlay::cardRect() const {
    return _card->geometry();
}

void DialogOverlay::open() {
    _focusBefore = QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    show();
    raise();
    focusFirstWithin(_card);
}

void DialogOverlay::dismiss() {
    if (_dismissed)
        return;
    _dismissed = true;
    hide();
    if (_focusBefore)
        _focusBefore->setFocus(Qt::OtherFocusReason);
    emit dismissed();
    deleteLater();
}

bool DialogOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DialogOverlay::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), scheme.scrim);

    // A soft shadow: a few widening rounded outlines of falling strength below the card.
    const QRectF card = QRectF(cardRect());
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= 8; ++i) {
        QColor shade(0, 0, 0, 10 - i);
        p.setBrush(shade);
        p.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), cardRadius + i, cardRadius + i);
    }
    p.setBrush(scheme.surfaceContainerHigh.lighter(103));
    p.drawRoundedRect(card, cardRadius, cardRadius);
}

void DialogOverlay::mousePressEvent(QMouseEvent* event) {
    // Presses reach this layer only where no card widget took them: the dimmed area, or the card's own
    // background, which is not outside.
    _pressedOutside = event->button() == Qt::LeftButton && !cardRect().contains(event->position().toPoint());
    event->accept();
}

void DialogOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const bool outside = !cardRect().contains(event->position().toPoint());
    event->accept();
    if (_pressedOutside && outside && event->button() == Qt::LeftButton)
        dismiss();
    _pressedOutside = false;
}

void DialogOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    // Nothing behind the layer may see a key, so everything else stops here too.
    event->accept();
}

bool DialogOverlay::focusNextPrevChild(bool next) {
    return moveFocusWithin(_card, next);
}

} // namespace tessavo
