#include "ui/StartButton.h"

#include "ui/ColorScheme.h"
#include "ui/Icons.h"

#include <QPainter>

namespace tessavo {

StartButton::StartButton(QWidget* parent)
    : QPushButton(parent) {
    setObjectName(QStringLiteral("startButton"));
    setIcon(makeIcon(Icon::Print, Qt::white));
    setText(QStringLiteral("开始打印"));
    setCursor(Qt::PointingHandCursor);
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    setStyleSheet(
        QStringLiteral("#startButton { background: %1; color: %2; border: none; border-radius: 16px;"
                       " padding: 6px 16px; font-weight: bold; }"
                       "#startButton:hover { background: %3; }"
                       "#startButton:disabled { background: %4; color: %5; }")
            .arg(scheme.primary.name(), scheme.onPrimary.name(), scheme.primary.darker(115).name(),
                 scheme.outlineVariant.name(), scheme.onSurfaceVariant.name()));
    _spin.setInterval(40);
    connect(&_spin, &QTimer::timeout, this, [this] {
        _angle = (_angle + 30) % 360;
        drawRing();
    });
}

void StartButton::setPrinting(bool printing) {
    if (printing == _printing)
        return;
    _printing = printing;
    setEnabled(!printing);
    if (printing) {
        setText(QStringLiteral("打印中..."));
        _angle = 0;
        drawRing();
        _spin.start();
    } else {
        _spin.stop();
        setText(idleText());
        setIcon(makeIcon(Icon::Print, Qt::white));
    }
}

void StartButton::setPreview(bool preview) {
    if (preview == _preview)
        return;
    _preview = preview;
    if (!_printing)
        setText(idleText());
}

QString StartButton::idleText() const {
    return _preview ? QStringLiteral("生成预览") : QStringLiteral("开始打印");
}

void StartButton::drawRing() {
    const qreal ratio = devicePixelRatioF();
    const QSize logical = iconSize();
    QPixmap pixmap(logical * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Disabled, QPalette::ButtonText), 2.0);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF ring = QRectF(QPointF(0, 0), QSizeF(logical)).adjusted(2, 2, -2, -2);
        // A three-quarter arc turning clockwise; Qt counts angles in 1/16 degree, counter-clockwise.
        p.drawArc(ring, -_angle * 16, 270 * 16);
    }
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    setIcon(icon);
}

} // namespace tessavo
