#include "AppServices.h"

#include "DefaultPrintService.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"
#include "platform/NativeFileChooser.h"
#include "platform/UrlLauncher.h"
#include "printing/SystemTemporaryFolder.h"

namespace tessavo {

AppServices systemServices(ConfigService& config, PreferencesService& prefs) {
    HomePageState::Facilities home;
    home.chooser = std::make_shared<NativeFileChooser>();
    home.maxFileCount = [&config] { return config.maxFileCount; };
    home.batchPageLimit = [&config] { return config.batchPageLimit; };
    home.printService = makeDefaultPrintService();
    home.launcher = std::make_shared<DesktopUrlLauncher>();
    home.temporaryFolder = systemTemporaryFolder;
    home.previewEnabled = [&prefs] { return prefs.enablePreviewMode(); };
    return {config, prefs, std::move(home)};
}

} // namespace tessavo
