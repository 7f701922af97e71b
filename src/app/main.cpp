#include "PlatformFacilities.h"
#include "Startup.h"
#include "platform/Console.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    tessavo::registerPlatformFacilities(tessavo::defaultPlatformFacilities(),
                                        [](const QString& line) { tessavo::writeConsoleLine(stdout, line); });

    QMainWindow window;
    tessavo::Startup startup(app, window, tessavo::ConfigService::_instance(),
                             tessavo::PreferencesService::_instance());
    QCoro::Task<> started = startup.run();
    return app.exec();
}
