#include "ui/SwitchRow.h"

#include "ui/ColorScheme.h"
#include "ui/SettingRowLayout.h"
#include "ui/ToggleSwitch.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace tessavo {

SwitchRow::SwitchRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , _title(new QLabel(title))
    , _subtitle(new QLabel(subtitle))
    , _switch(new ToggleSwitch) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    layOutSettingRow(this, _title, _subtitle, _switch);
    // The labels let clicks through so that the row, not the text, receives them.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    _subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(_switch, &ToggleSwitch::clicked, this, &SwitchRow::clicked);
}

bool SwitchRow::isChecked() const {
    return _switch->isChecked();
}

void SwitchRow::setChecked(bool checked) {
    _switch->setChecked(checked);
}

void SwitchRow::paintEvent(QPaintEvent*) {
    if (!_hovered && !_pressed)
        return;
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    QColor fill = scheme.onSurface;
    fill.setAlphaF(_pressed ? 0.10 : 0.05);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

void SwitchRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    update();
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    update();
    // A press dragged off the row and let go elsewhere is no click, as with any button.
    if (rect().contains(event->position().toPoint()))
        _switch->click();
}

void SwitchRow::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SwitchRow::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace tessavo
