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

void WindowManager::setNormalTitleBar() {
    Qt::WindowFlags flags = _window->windowFlags();
    flags &= ~(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    flags |= Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
             Qt::WindowCloseButtonHint;
    _window->setWindowFlags(flags);
}

bool WindowManager::isFullScreen() const {
    return _window->windowState() & Qt::WindowFullScreen;
}
void WindowManager::leaveFullScreen() {
    _window->setWindowState(_window->windowState() & ~Qt::WindowFullScreen);
}
bool WindowManager::isMaximized() const {
    return _window->windowState() & Qt::WindowMaximized;
}
void WindowManager::unmaximize() {
    _window->setWindowState(_window->windowState() & ~Qt::WindowMaximized);
}
bool WindowManager::isMinimized() const {
    return _window->windowState() & Qt::WindowMinimized;
}
void WindowManager::restore() {
    _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
}

// Qt sizes widgets in device-independent pixels already; the platform scales them by the pixel ratio.
void WindowManager::setSize(QSize logicalSize) {
    _window->resize(logicalSize);
}

void WindowManager::center() {
    QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = _window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    _window->move(frame.topLeft());
}

void WindowManager::setSkipTaskbar(bool skip) {
    // A tool window has no taskbar button; a normal top-level window has one.
    _window->setWindowFlag(Qt::Tool, skip);
}

void WindowManager::show() {
    if (isMinimized())
        restore();
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void WindowManager::focus() {
    _window->setFocus(Qt::ActiveWindowFocusReason);
}

QCoro::Task<> WindowManager::runReadySequence() {
    co_await waitUntilReadyToShow();
    if (!_window)
        co_return;
    setNormalTitleBar();
    if (isFullScreen())
        leaveFullScreen();
    if (isMaximized())
        unmaximize();
    if (isMinimized())
        restore();
    setSize(QSize(1024, 720));
    center();
    setSkipTaskbar(false);
    show();
    focus();
}

} // namespace tessavo
