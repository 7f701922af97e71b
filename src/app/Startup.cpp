#include "Startup.h"

#include "AppServices.h"
#include "ConfigErrorScreen.h"
#include "MyApp.h"
#include "WindowManager.h"
#include "async/Tasks.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"
#include "home/HomePageState.h"
#include "pages/HomePage.h"
#include "protocol/AppError.h"

#include <QApplication>
#include <QMainWindow>

#include <utility>

namespace tessavo {

namespace {

// Runs the window's ready sequence on its own; the manager lives as long as the sequence.
QCoro::Task<> runWindowReadySequence(QMainWindow* window) {
    WindowManager manager(window);
    co_await manager.runReadySequence();
}

} // namespace

Startup::Startup(QApplication& app, QMainWindow& window, const AppServices& services,
                 std::function<void(int)> exitProcess)
    : _app(app)
    , _window(window)
    , _services(services)
    , _exitProcess(std::move(exitProcess)) {}

QCoro::Task<> Startup::run() {
    std::exception_ptr failure;
    try {
        co_await _services.config.init();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        _showConfigError(errorText(failure));
        co_return;
    }
    co_await _startWithPreferences();
}

QCoro::Task<> Startup::_startWithPreferences() {
    std::exception_ptr failure;
    try {
        co_await _services.prefs.init();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        _showConfigError(errorText(failure), [this] {
            try {
                _services.prefs.moveStoreAside();
            } catch (...) {
                _showConfigError(errorText(std::current_exception()));
                return;
            }
            startDetached(_startWithPreferences());
        });
        co_return;
    }
    // The home screen is built while the ready sequence waits for the event loop; the window is
    // shown only once it is complete.
    startDetached(runWindowReadySequence(&_window));
    _home = MyApp::start(_app, _window, _services);
    if (!_pendingFiles.isEmpty())
        _home->state().dropPaths(std::exchange(_pendingFiles, {}));
}

void Startup::openFiles(const QStringList& paths) {
    // A window not shown yet is still in its ready sequence, which shows it and brings it to the front.
    if (_window.isVisible())
        WindowManager(&_window).bringToFront();
    if (!_home) {
        _pendingFiles.append(paths);
        return;
    }
    if (!paths.isEmpty())
        _home->state().dropPaths(paths);
}

void Startup::_showConfigError(const QString& text, std::function<void()> reset) {
    auto* screen = new ConfigErrorScreen(text, _exitProcess, nullptr, std::move(reset));
    _window.setCentralWidget(screen);
    _window.resize(640, 400);
    _window.show();
    screen->setFocus(); // the only thing to do here is to leave: Space or Enter does it
}

} // namespace tessavo
