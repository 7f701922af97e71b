// The composition root: the one place that makes the application's services and hands them down.

#include "AppServices.h"
#include "PlatformFacilities.h"
#include "Startup.h"
#include "async/Tasks.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"
#include "platform/Console.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char* argv[]) {
    using namespace tessavo;
    QApplication app(argc, argv);
    registerPlatformFacilities(defaultPlatformFacilities(),
                               [](const QString& line) { writeConsoleLine(stdout, line); });

    AppServices services = systemServices(ConfigService::_instance(), PreferencesService::_instance());
    QMainWindow window;
    Startup startup(app, window, services);
    startDetached(startup.run());
    return app.exec();
}
