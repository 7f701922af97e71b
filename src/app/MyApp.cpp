#include "MyApp.h"

#include "pages/HomePage.h"
#include "ui/ColorScheme.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>

namespace tessavo {

QPalette MyApp::lightPalette(const QColor& seed) {
    return ColorScheme::fromSeed(seed).palette();
}

void MyApp::applyLook(QApplication& app) {
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(style);
    app.setPalette(lightPalette(seedColor()));
    app.setFont(uiFont(app.font()));
}

HomePage* MyApp::start(QApplication& app, QMainWindow& window) {
    app.setApplicationDisplayName(title());
    applyLook(app);
    window.setWindowTitle(title());
    auto* home = new HomePage;
    window.setCentralWidget(home);
    return home;
}

} // namespace tessavo
