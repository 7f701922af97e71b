#pragma once

#include "app/AppDefaults.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;
class QMainWindow;

namespace tessavo {

class HomePage;
struct AppServices;

// The root application object: the application's title, its look and its home screen, with the settings
// dialog and the About page that open over it.
class MyApp {
public:
    static QString title() { return AppDefaults::applicationName; }
    static QColor seedColor() { return QColor(0x21, 0x96, 0xF3); }

    // A light scheme whose accents are tones of the seed colour.
    static QPalette lightPalette(const QColor& seed);

    // Qt's own Chinese texts (file choosers, standard buttons), where the system has them.
    static void installQtTranslations(QApplication& app);

    // Style, palette and font for the whole application.
    static void applyLook(QApplication& app);

    // Applies the look to the application and puts a new home screen into `window`, working with
    // `services`, which must outlive the window.
    static HomePage* start(QApplication& app, QMainWindow& window, const AppServices& services);
};

} // namespace tessavo
