#include "engine/PdfPageSizeInfo.h"

#include <charconv>
#include <cmath>

namespace tessavo {

bool isSmallInvoice(const PdfPageSizeInfo& info) {
    return info.height() <= 500 || info.width() <= 500;
}

QString shortestDecimal(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Fixed notation for the sizes a page can have; exponent notation only at the far ends, where
    // fixed notation would print hundreds of digits.
    const double magnitude = std::fabs(value);
    const auto format = (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21))
                            ? std::chars_format::scientific
                            : std::chars_format::fixed;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString PdfPageSizeInfo::toString() const {
    return QStringLiteral("PdfPageSizeInfo(width: %1, height: %2, rotation: 0, pageCount: %3)")
        .arg(shortestDecimal(_width), shortestDecimal(_height), QString::number(_pageCount));
}

} // namespace tessavo
