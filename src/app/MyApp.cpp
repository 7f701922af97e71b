#include "MyApp.h"

#include "pages/HomePage.h"

#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>

namespace tessavo {

namespace {

// A tone of the seed's hue: `lightness` from 0 (black) to 255 (white), saturation capped so that light
// tones stay soft.
QColor tone(const QColor& seed, int lightness, int maxSaturation) {
    const int hue = qMax(0, seed.hslHue());
    return QColor::fromHsl(hue, qMin(seed.hslSaturation(), maxSaturation), lightness);
}

} // namespace

QPalette MyApp::lightPalette(const QColor& seed) {
    const QColor primary = tone(seed, 84, 255);   // strong accent, white text on it
    const QColor onSurface = tone(seed, 28, 20);  // near-black text with a hint of the hue
    const QColor surface = tone(seed, 252, 120);  // window background
    const QColor container = tone(seed, 236, 90); // buttons and secondary surfaces
    const QColor outline = tone(seed, 150, 25);

    QPalette p;
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, tone(seed, 246, 90));
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, container);
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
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

HomePage* MyApp::start(QApplication& app, QMainWindow& window) {
    app.setApplicationDisplayName(title());
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(style);
    app.setPalette(lightPalette(seedColor()));
    window.setWindowTitle(title());
    auto* home = new HomePage;
    window.setCentralWidget(home);
    return home;
}

} // namespace tessavo
