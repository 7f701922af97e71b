#include "ui/IconButton.h"

#include "ui/ColorScheme.h"

#include <QPainter>

namespace tessavo {

namespace {

constexpr int side = 40;
constexpr int iconSide = 24;

} // namespace

IconButton::IconButton(Icon icon, const QString& toolTip, QWidget* parent)
    : QToolButton(parent) {
    setIconShape(icon);
    setIconSize({iconSide, iconSide});
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void IconButton::setIconShape(Icon icon, const QColor& color) {
    setIcon(makeIcon(icon, color.isValid() ? color : ColorScheme::forPalette(palette()).onSurfaceVariant));
}

QSize IconButton::sizeHint() const {
    return {side, side};
}

void IconButton::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Material's state layers: a faint disc on hover and focus, a stronger one while pressed.
    qreal opacity = 0;
    if (isDown())
        opacity = 0.12;
    else if (hasFocus())
        opacity = 0.12;
    else if (underMouse() && isEnabled())
        opacity = 0.08;
    if (opacity > 0) {
        QColor layer = scheme.onSurfaceVariant;
        layer.setAlphaF(opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(layer);
        const qreal d = qMin(width(), height());
        p.drawEllipse(QRectF((width() - d) / 2, (height() - d) / 2, d, d));
    }

    const QRect iconRect((width() - iconSize().width()) / 2, (height() - iconSize().height()) / 2,
                         iconSize().width(), iconSize().height());
    icon().paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace tessavo
