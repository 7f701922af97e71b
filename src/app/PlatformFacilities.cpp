#include "PlatformFacilities.h"

#include "app/AppDefaults.h"
#include "protocol/AppError.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <stdexcept>

namespace tessavo {

std::vector<PlatformFacility> defaultPlatformFacilities() {
    return {
        {QStringLiteral("device information"),
         [] {
             if (!QGuiApplication::primaryScreen())
                 throw std::runtime_error("no screen is available");
         }},
        {QStringLiteral("standard folders"),
         [] {
             if (QStandardPaths::writableLocation(QStandardPaths::TempLocation).isEmpty())
                 throw std::runtime_error("no temporary folder is available");
         }},
        {QStringLiteral("preference store"),
         [] {
             QCoreApplication::setOrganizationName(AppDefaults::organizationName);
             QCoreApplication::setApplicationName(AppDefaults::applicationName);
         }},
    };
}

void registerPlatformFacilities(const std::vector<PlatformFacility>& facilities,
                                const std::function<void(const QString&)>& console) {
    for (const PlatformFacility& facility : facilities) {
        try {
            facility.registration();
        } catch (...) {
            console(QStringLiteral("Failed to register %1: %2. The application may not work as expected.")
                        .arg(facility.name, errorText(std::current_exception())));
        }
    }
}

} // namespace tessavo
