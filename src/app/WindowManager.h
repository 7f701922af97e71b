#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace tessavo {

// The main window's shape and visibility, driven by the start-up sequence.
class WindowManager {
public:
    explicit WindowManager(QWidget* window)
        : _window(window) {}

    // Completes once the event loop runs, so that whatever was started before has built its widgets.
    QCoro::Task<> waitUntilReadyToShow();

    void setNormalTitleBar();
    bool isFullScreen() const;
    void leaveFullScreen();
    bool isMaximized() const;
    void unmaximize();
    bool isMinimized() const;
    void restore();
    void setSize(QSize logicalSize);
    void center();
    void setSkipTaskbar(bool skip);
    void show();
    void focus();

    // Brings the window into its start-up shape and shows it: normal title bar, neither full screen,
    // maximised nor minimised, 1024 x 720 logical pixels, centred, with a taskbar button, active.
    QCoro::Task<> runReadySequence();

private:
    QPointer<QWidget> _window;
};

} // namespace tessavo
