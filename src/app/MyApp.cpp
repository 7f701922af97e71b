#include "MyApp.h"

#include "AppServices.h"
#include "pages/AboutPage.h"
#include "pages/HomePage.h"
#include "ui/ColorScheme.h"
#include "ui/Fonts.h"
#include "ui/PageStack.h"

#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>

namespace tessavo {

namespace {

void showAboutPage(PageStack* pages, UrlLauncher* launcher) {
    auto* about = new AboutPage(launcher);
    QObject::connect(about, &AboutPage::backRequested, pages, &PageStack::pop);
    pages->push(about);
}

} // namespace

QPalette MyApp::lightPalette(const QColor& seed) {
    return ColorScheme::fromSeed(seed).palette();
}

void MyApp::applyLook(QApplication& app) {
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(style);
    app.setPalette(lightPalette(seedColor()));
    app.setFont(uiFont(app.font()));
}

HomePage* MyApp::start(QApplication& app, QMainWindow& window, const AppServices& services) {
    app.setApplicationDisplayName(title());
    applyLook(app);
    window.setWindowTitle(title());
    auto* home = new HomePage(services.home, services.prefs);
    UrlLauncher* launcher = services.home.launcher.get();
    window.setCentralWidget(home);
    auto* pages = new PageStack(home);
    QObject::connect(home, &HomePage::aboutRequested, pages,
                     [pages, launcher] { showAboutPage(pages, launcher); });
    return home;
}

} // namespace tessavo
