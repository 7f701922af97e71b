#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include "pages/HomePage.h"

#include <functional>

class QApplication;
class QMainWindow;

namespace tessavo {

struct AppServices;

// Loads the configuration and the preferences, then starts either the configuration-error screen or
// the application in the host window.
class Startup {
public:
    // `services` must outlive the application.
    Startup(QApplication& app, QMainWindow& window, const AppServices& services,
            std::function<void(int)> exitProcess = {});

    // Completes once the error screen or the application has been started. The window-ready sequence
    // may still be running then.
    QCoro::Task<> run();

    HomePage* homePage() const { return _home; }

    // Files from the command line or from a later start (already absolute): added through the intake, as
    // a drop adds them, once the home screen is up (at once if it is), and the window comes to the front.
    // On the configuration-error screen they are not added.
    void openFiles(const QStringList& paths);

private:
    // The preferences, then the application; a store that cannot be loaded shows the error screen with
    // the offer to move it aside and start afresh.
    QCoro::Task<> _startWithPreferences();
    void _showConfigError(const QString& text, std::function<void()> reset = {});

    QApplication& _app;
    QMainWindow& _window;
    const AppServices& _services;
    std::function<void(int)> _exitProcess;
    QPointer<HomePage> _home;
    QStringList _pendingFiles; // given before the home screen was up
};

} // namespace tessavo
