#include "WindowManager.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <chrono>

namespace tessavo {

QCoro::Task<> WindowManager::waitUntilReadyToShow() {
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(std::chrono::milliseconds(0));
    co_await tick;
}

void WindowManager::center() {
    QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = _window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    _window->move(frame.topLeft());
}

QCoro::Task<> WindowManager::runReadySequence() {
    co_await waitUntilReadyToShow();
    if (!_window)
        co_return;
    Qt::WindowFlags flags = _window->windowFlags();
    flags &= ~(Qt::FramelessWindowHint | Qt::CustomizeWindowHint | Qt::Tool);
    // A normal title bar; and a normal top-level window, unlike a tool window, has a taskbar button.
    flags |= Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
             Qt::WindowCloseButtonHint;
    _window->setWindowFlags(flags);
    _window->setWindowState(_window->windowState() &
                            ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    // Qt sizes widgets in device-independent pixels already; the platform scales them by the pixel ratio.
    _window->resize(QSize(1024, 720));
    center();
    _window->show();
    _window->raise();
    _window->activateWindow();
    _window->setFocus(Qt::ActiveWindowFocusReason);
}

void WindowManager::bringToFront() {
    if (!_window)
        return;
    if (_window->windowState() & Qt::WindowMinimized)
        _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    _window->show();
    _window->raise();
    _window->activateWindow();
}

} // namespace tessavo
