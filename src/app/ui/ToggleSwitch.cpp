#include "ui/ToggleSwitch.h"

#include "ui/ColorScheme.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace tessavo {

namespace {

constexpr int trackWidth = 52;
constexpr int trackHeight = 32;
constexpr int margin = 2; // room for the focus ring
constexpr int slideMs = 120;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
    , _slide(new QVariantAnimation(this)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _slide->setDuration(slideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _position = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::_animateTo);
}

QSize ToggleSwitch::sizeHint() const {
    return {trackWidth + 2 * margin, trackHeight + 2 * margin};
}

QSize ToggleSwitch::minimumSizeHint() const {
    return sizeHint();
}

void ToggleSwitch::_animateTo(bool checked) {
    const qreal target = checked ? 1.0 : 0.0;
    _slide->stop();
    // A hidden switch has nothing to show moving: it takes its place at once.
    if (!isVisible()) {
        _position = target;
        update();
        return;
    }
    _slide->setStartValue(_position);
    _slide->setEndValue(target);
    _slide->start();
}

bool ToggleSwitch::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void ToggleSwitch::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToggleSwitch::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF track(margin + 0.5, margin + 0.5, trackWidth - 1, trackHeight - 1);
    const qreal radius = track.height() / 2;
    const bool enabled = isEnabled();

    // Off: outlined track, small grey thumb. On: filled track, large white thumb.
    const QColor onTrack = scheme.primary;
    const QColor offTrack = scheme.surfaceContainerHigh;
    QColor trackColor =
        QColor::fromRgbF(offTrack.redF() + (onTrack.redF() - offTrack.redF()) * _position,
                         offTrack.greenF() + (onTrack.greenF() - offTrack.greenF()) * _position,
                         offTrack.blueF() + (onTrack.blueF() - offTrack.blueF()) * _position);
    QColor outlineColor = scheme.outline;
    outlineColor.setAlphaF(1.0 - _position);
    if (!enabled) {
        trackColor.setAlphaF(0.12);
        outlineColor.setAlphaF(outlineColor.alphaF() * 0.12);
    }
    p.setPen(QPen(outlineColor, 2));
    p.setBrush(trackColor);
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);

    // The thumb grows from 16 to 24 units as it travels, as Material's switch does.
    const qreal thumbDiameter = 16 + 8 * _position + (isDown() ? 4 : 0);
    const qreal travelLeft = track.left() + radius;
    const qreal travelRight = track.right() - radius;
    const QPointF centre(travelLeft + (travelRight - travelLeft) * _position, track.center().y());

    if ((_hovered || hasFocus()) && enabled) {
        QColor halo = _position > 0.5 ? scheme.primary : scheme.onSurface;
        halo.setAlphaF(hasFocus() ? 0.12 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(centre, radius + 2, radius + 2);
    }

    QColor thumb = scheme.outline;
    thumb = QColor::fromRgbF(thumb.redF() + (1.0 - thumb.redF()) * _position,
                             thumb.greenF() + (1.0 - thumb.greenF()) * _position,
                             thumb.blueF() + (1.0 - thumb.blueF()) * _position);
    if (!enabled)
        thumb.setAlphaF(0.38);
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(centre, thumbDiameter / 2, thumbDiameter / 2);
}

} // namespace tessavo
