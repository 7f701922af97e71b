#include "ui/AppBar.h"

#include "ui/ColorScheme.h"
#include "ui/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tessavo {

namespace {

constexpr int barHeight = 48;

} // namespace

AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent)
    , _row(new QHBoxLayout(this))
    , _title(new QLabel(title)) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _title->setFont(scaledFont(_title->font(), 20.0 / 14, QFont::Bold));
    _title->setObjectName(QStringLiteral("appBarTitle"));
    _row->setContentsMargins(16, 0, 12, 1); // the bottom pixel is the divider
    _row->setSpacing(4);
    _row->addWidget(_title, 1, Qt::AlignVCenter);
}

void AppBar::setLeading(QWidget* control) {
    if (_leading) {
        _row->removeWidget(_leading);
        delete _leading;
    }
    _leading = control;
    _row->insertWidget(0, control, 0, Qt::AlignVCenter);
    // The title keeps its place after the control: 8 units of margin instead of 16, plus the spacing.
    _row->setContentsMargins(8, 0, 12, 1);
    _row->setSpacing(12);
}

void AppBar::addControl(QWidget* control) {
    _row->addWidget(control, 0, Qt::AlignVCenter);
}

QSize AppBar::sizeHint() const {
    return {QWidget::sizeHint().width(), barHeight};
}

void AppBar::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    QPainter p(this);
    p.fillRect(rect(), scheme.primarySurface);
    p.fillRect(QRect(0, height() - 1, width(), 1), scheme.primaryOutline);
}

} // namespace tessavo
