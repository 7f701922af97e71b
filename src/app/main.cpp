// The composition root: the one place that makes the application's services and hands them down.

#include "AppServices.h"
#include "CommandLine.h"
#include "PlatformFacilities.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "app/AppDefaults.h"
#include "async/Tasks.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"
#include "platform/Console.h"
#include "protocol/NativePath.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMainWindow>

#include <cstdio>

namespace {

// The arguments after the program's name as the system gave them: on Linux a file name may be any bytes,
// which Qt's own decoding would turn into U+FFFD.
QStringList commandLineArguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
#ifdef Q_OS_WIN
        args.append(QString::fromLocal8Bit(argv[i]));
#else
        args.append(tessavo::NativePath::fromBytes(QByteArray(argv[i])));
#endif
    }
    return args;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tessavo;
    // Help and version need no display: answered before Qt connects to one.
    const CommandLine early = CommandLine::parse(commandLineArguments(argc, argv), QDir::currentPath());
    if (early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version) {
        writeConsoleLine(stdout, (early.action == CommandLine::Action::Help ? CommandLine::helpText()
                                                                            : CommandLine::versionText())
                                     .chopped(1));
        return 0;
    }

    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    const CommandLine line = CommandLine::parse(QApplication::arguments().mid(1), QDir::currentPath());
#else
    // Qt has taken its own options out of argv.
    const CommandLine line = CommandLine::parse(commandLineArguments(argc, argv), QDir::currentPath());
#endif
    if (line.action == CommandLine::Action::UsageError) {
        // One line, as tessavo-impose says it: the whole help would push the problem off the screen.
        writeConsoleLine(stderr, QStringLiteral("tessavo: 用法错误: ") + line.problem +
                                     QStringLiteral("。请运行 tessavo --help 查看用法"));
        return 2;
    }

    // A window of this user is open already: it takes the files and comes to the front. Two starts at
    // once: the one that loses the race to listen hands over to the other.
    SingleInstance instance;
    if (instance.handOver(line.paths))
        return 0;
    if (!instance.listen() && instance.handOver(line.paths))
        return 0;

    // The desktop entry's name: Wayland desktops match the window to its entry (and icon) by it.
    QGuiApplication::setDesktopFileName(AppDefaults::desktopId);
    QApplication::setWindowIcon(
        QIcon::fromTheme(AppDefaults::desktopId,
                         QIcon(QStringLiteral(":/app/") + AppDefaults::desktopId + QStringLiteral(".svg"))));
    registerPlatformFacilities(defaultPlatformFacilities(),
                               [](const QString& text) { writeConsoleLine(stdout, text); });

    // Made here, once, and handed down: start-up loads both before the first screen reads them.
    ConfigService config;
    PreferencesService prefs;
    AppServices services = systemServices(config, prefs);
    QMainWindow window;
    Startup startup(app, window, services);
    startup.openFiles(line.paths);
    QObject::connect(&instance, &SingleInstance::pathsReceived, &window,
                     [&startup](const QStringList& paths) { startup.openFiles(paths); });
    startDetached(startup.run());
    return app.exec();
}
