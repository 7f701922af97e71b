#include "ui/IconTile.h"

#include <QPainter>

namespace tessavo {

IconTile::IconTile(Icon icon, int side, int iconSide, int radius, const QColor& background,
                   const QColor& foreground, QWidget* parent)
    : QWidget(parent)
    , _icon(icon)
    , _side(side)
    , _iconSide(iconSide)
    , _radius(radius)
    , _background(background)
    , _drawn(makeIcon(icon, foreground)) {
    setFixedSize(side, side);
}

QSize IconTile::sizeHint() const {
    return {_side, _side};
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_background);
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
    const QRect iconRect((width() - _iconSide) / 2, (height() - _iconSide) / 2, _iconSide, _iconSide);
    _drawn.paint(&p, iconRect);
}

} // namespace tessavo
