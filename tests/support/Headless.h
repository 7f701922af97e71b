#pragma once

#include <QProcessEnvironment>

namespace tessavo::testing {

// This process's environment without any display: a program started with it must not need a window
// system, as on a server.
inline QProcessEnvironment headlessEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

} // namespace tessavo::testing
