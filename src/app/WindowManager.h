#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace tessavo {

// The main window's shape and visibility at start-up.
class WindowManager {
public:
    explicit WindowManager(QWidget* window)
        : _window(window) {}

    // Completes once the event loop runs, so that whatever was started before has built its widgets.
    QCoro::Task<> waitUntilReadyToShow();

    // Brings the window into its start-up shape and shows it: normal title bar, neither full screen,
    // maximised nor minimised, 1024 x 720 logical pixels, centred, with a taskbar button, active.
    QCoro::Task<> runReadySequence();

    // Restores the window if it is minimised, raises it and asks for it to be made active (a desktop may
    // only mark it as wanting attention, against stolen focus).
    void bringToFront();

private:
    void center();

    QPointer<QWidget> _window;
};

} // namespace tessavo
