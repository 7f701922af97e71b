#pragma once

#include "ui/Icons.h"

#include <QToolButton>

namespace tessavo {

// A round, borderless button showing one icon, for app bars and rows; its tooltip names what it does.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(Icon icon, const QString& toolTip, QWidget* parent = nullptr);

    // Another shape, in `color` or, without one, in the scheme's colour for icons.
    void setIconShape(Icon icon, const QColor& color = {});

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessavo
