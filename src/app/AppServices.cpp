#include "AppServices.h"

#include "DefaultPrintService.h"
#include "config/ConfigService.h"
#include "config/PreferencesService.h"
#include "history/HistoryStore.h"
#include "platform/NativeFileChooser.h"
#include "platform/UrlLauncher.h"
#include "printing/SystemTemporaryFolder.h"
#include "workers/PdfWorkerPool.h"

namespace tessavo {

AppServices systemServices(ConfigService& config, PreferencesService& prefs) {
    HomePageState::Facilities home;
    home.chooser = std::make_shared<NativeFileChooser>();
    home.maxFileCount = [&config] { return config.maxFileCount; };
    home.batchPageLimit = [&config] { return config.batchPageLimit; };
    // Every PDF the window opens, it opens in these processes. They start with the first file that comes
    // into the list (its reading), not with the window: a window opened to look at the history, or
    // left empty, costs no worker.
    home.pdfWorkers = std::make_shared<PdfWorkerPool>();
    home.printService = makeDefaultPrintService(home.pdfWorkers);
    home.launcher = std::make_shared<DesktopUrlLauncher>();
    home.temporaryFolder = systemTemporaryFolder;
    home.previewEnabled = [&prefs] { return prefs.enablePreviewMode(); };
    home.printer = [&prefs] { return prefs.printerName(); };
    // One history for the window, in the user's data folder, shared with other windows and tessavo-impose.
    home.history = std::make_shared<HistoryStore>(HistoryStore::defaultPath());
    home.skipDuplicates = true;
    home.sheetOptions = [&prefs] { return prefs.sheetOptions(); };
    home.savedList = [&prefs] { return prefs.fileList(); };
    home.saveList = [&prefs](const QStringList& paths) { prefs.setFileList(paths); };
    home.savedCopies = [&prefs] { return prefs.fileCopies(); };
    home.saveCopies = [&prefs](const QHash<QString, int>& copies) { prefs.setFileCopies(copies); };
    return {config, prefs, std::move(home)};
}

} // namespace tessavo
