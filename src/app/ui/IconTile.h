#pragma once

#include "ui/Icons.h"

#include <QColor>
#include <QWidget>

namespace tessavo {

// An icon centred on a rounded square of its own colour: the logo, and the marks of feature rows.
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(Icon icon, int side, int iconSide, int radius, const QColor& background,
             const QColor& foreground, QWidget* parent = nullptr);

    Icon icon() const { return _icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon _icon;
    int _side;
    int _iconSide;
    int _radius;
    QColor _background;
    QIcon _drawn;
};

} // namespace tessavo
