#pragma once

#include "home/HomePageState.h"

namespace tessavo {

class ConfigService;
class PreferencesService;

// The services of the application, made once by main (the composition root) and handed down; nothing
// below main reaches for a process-wide instance. The configuration and the preferences are loaded by
// start-up before the first screen uses them.
struct AppServices {
    ConfigService& config;
    PreferencesService& prefs;
    // Choosers, printer, PDF workers, launcher, clock, temporary folder, limits, preview flag, sheet
    // options, the chosen printer, the print history.
    HomePageState::Facilities home;
};

// The system's own: the native choosers, the default print service, the desktop's launcher, the system's
// temporary folder and clock; the limits read from `config` and the preview flag and sheet options from
// `prefs` when asked. Both must outlive the services.
AppServices systemServices(ConfigService& config, PreferencesService& prefs);

} // namespace tessavo
