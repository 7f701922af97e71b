#include "ui/SwitchRow.h"

#include "ui/ColorScheme.h"
#include "ui/Fonts.h"
#include "ui/ToggleSwitch.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tessavo {

SwitchRow::SwitchRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , _title(new QLabel(title))
    , _subtitle(new QLabel(subtitle))
    , _switch(new ToggleSwitch) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    _title->setFont(scaledFont(_title->font(), 16.0 / 14, QFont::Medium));
    _subtitle->setFont(scaledFont(_subtitle->font(), 13.0 / 14));
    _subtitle->setWordWrap(true);
    // The labels let clicks through so that the row, not the text, receives them.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    _subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    QPalette subtitlePalette = _subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
    _subtitle->setPalette(subtitlePalette);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(16);
    row->addLayout(texts, 1);
    row->addWidget(_switch, 0, Qt::AlignVCenter);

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
