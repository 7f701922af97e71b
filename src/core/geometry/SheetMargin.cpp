/*
 * Turns a margin choice into text and back; a zero width becomes Kind::None, so "0" comes back as
 * "none".
 */
#include "geometry/SheetMargin.h"

#include <cmath>

namespace tessavo {

std::optional<SheetMargin> SheetMargin::fromText(const QString& text) {
    if (text == QLatin1String("none"))
        return SheetMargin{};
    if (text == QLatin1String("printer"))
        return SheetMargin{Kind::Printer, 0};
    bool ok = false;
    const double millimetres = text.toDouble(&ok);
    if (!ok || !std::isfinite(millimetres))
        return std::nullopt;
    if (millimetres == 0)
        return SheetMargin{};
    if (millimetres < minMillimetres || millimetres > maxMillimetres)
        return std::nullopt;
    return SheetMargin{Kind::Width, millimetres};
}

QString SheetMargin::toText() const {
    switch (kind) {
    case Kind::None:
        return QStringLiteral("none");
    case Kind::Printer:
        return QStringLiteral("printer");
    case Kind::Width:
        return QString::number(millimetres);
    }
    return QStringLiteral("none");
}

} // namespace tessavo
