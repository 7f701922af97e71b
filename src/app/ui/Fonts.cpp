#include "ui/Fonts.h"

namespace tessavo {

QStringList uiFontFamilies() {
    return {
        QStringLiteral("Microsoft YaHei UI"), // Windows
        QStringLiteral("PingFang SC"),        // macOS
        QStringLiteral("Noto Sans CJK SC"),   // Linux (fonts-noto-cjk)
        QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("sans-serif"),
    };
}

QFont uiFont(const QFont& base) {
    QFont font = base;
    font.setFamilies(uiFontFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(10.5);
    return font;
}

QFont scaledFont(const QFont& base, qreal factor) {
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(base.pixelSize() * factor));
    return font;
}

QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight) {
    QFont font = scaledFont(base, factor);
    font.setWeight(weight);
    return font;
}

} // namespace tessavo
