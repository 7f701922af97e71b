#pragma once

#include <QPainterPath>
#include <QString>
#include <QTransform>

namespace tessavo::ofd {

// The path language of OFD's AbbreviatedData: S/M x y (start/move), L x y, Q x1 y1 x y, B x1 y1 x2 y2 x y,
// A rx ry angle large sweep x y (an elliptical arc, as in SVG), C (close).
class AbbreviatedPath {
public:
    // Unknown commands and missing numbers end the path where they stand: what was read is kept.
    static QPainterPath parse(const QString& data);
};

// "a b c d e f" as OFD writes a matrix (row vectors, like PDF); identity when absent or malformed.
QTransform parseCtm(const QString& text);
// "x y w h"; an empty rectangle when malformed.
QRectF parseBox(const QString& text);

} // namespace tessavo::ofd
