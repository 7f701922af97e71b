#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace tessavo {

// A platform facility that must be set up before the application uses it.
struct PlatformFacility {
    QString name;
    std::function<void()> registration; // throws when the facility is not available
};

// The facilities this application uses, in the order they are registered.
std::vector<PlatformFacility> defaultPlatformFacilities();

// Registers each facility in turn. A failure is written to `console` as one line and does not stop the
// others: the application can still start and report what it is missing.
void registerPlatformFacilities(const std::vector<PlatformFacility>& facilities,
                                const std::function<void(const QString&)>& console);

} // namespace tessavo
