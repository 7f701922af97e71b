#include "ui/ColorScheme.h"

namespace tessavo {

namespace {

// A tone of the seed's hue: `lightness` from 0 (black) to 255 (white), saturation capped so that light
// tones stay soft.
QColor tone(const QColor& seed, int lightness, int maxSaturation) {
    const int hue = qMax(0, seed.hslHue());
    return QColor::fromHsl(hue, qMin(seed.hslSaturation(), maxSaturation), lightness);
}

} // namespace

ColorScheme ColorScheme::fromSeed(const QColor& seed) {
    ColorScheme s;
    s.seed = seed;
    s.primary = tone(seed, 84, 255);
    s.onPrimary = Qt::white;
    s.primaryContainer = tone(seed, 228, 200);
    s.onPrimaryContainer = tone(seed, 40, 255);
    s.primarySurface = tone(seed, 240, 255);
    s.primaryOutline = tone(seed, 219, 255);
    s.surface = tone(seed, 252, 120);
    s.surfaceContainer = tone(seed, 244, 90);
    s.surfaceContainerHigh = tone(seed, 236, 90);
    s.onSurface = tone(seed, 28, 20);
    s.onSurfaceVariant = tone(seed, 80, 25);
    s.outline = tone(seed, 150, 25);
    s.outlineVariant = tone(seed, 212, 30);
    s.scrim = QColor(0, 0, 0, 82); // 32 % black
    s.paneHeader = QColor(0xF5, 0xF7, 0xFA);
    s.divider = QColor(0xE0, 0xE0, 0xE0);
    s.dividerHover = QColor(0xD0, 0xD0, 0xD0);
    s.dividerPressed = QColor(0x9E, 0x9E, 0x9E);
    s.console = QColor(0x2D, 0x2D, 0x2D);
    s.onConsole = Qt::white;
    s.success = QColor(0x2E, 0x7D, 0x32);
    s.warning = QColor(0xE6, 0x51, 0x00);
    s.error = QColor(0xC6, 0x28, 0x28);
    return s;
}

ColorScheme ColorScheme::forPalette(const QPalette& palette) {
    return fromSeed(palette.color(QPalette::Active, QPalette::Highlight));
}

QPalette ColorScheme::palette() const {
    QPalette p;
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, tone(seed, 246, 90));
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::LinkVisited, tone(seed, 70, 255));
    p.setColor(QPalette::ToolTipBase, tone(seed, 48, 20));
    p.setColor(QPalette::ToolTipText, tone(seed, 245, 40));
    p.setColor(QPalette::PlaceholderText, outline);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, tone(seed, 225, 60));
    p.setColor(QPalette::Mid, outline);
    p.setColor(QPalette::Dark, tone(seed, 110, 25));
    p.setColor(QPalette::Shadow, tone(seed, 20, 10));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, outline);
    return p;
}

} // namespace tessavo
