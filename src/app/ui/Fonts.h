#pragma once

#include <QFont>
#include <QStringList>

namespace tessavo {

// Families for the interface text, best first: a font on each system that draws Chinese well, then the
// system's own sans-serif for anything they lack.
QStringList uiFontFamilies();

// The application font: the families above at the body text size (14 pixels at 96 dpi).
QFont uiFont(const QFont& base);

// `base` scaled by `factor`, whether its size is set in points or in pixels.
QFont scaledFont(const QFont& base, qreal factor);

// `base` scaled by `factor` in the given weight.
QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight);

} // namespace tessavo
