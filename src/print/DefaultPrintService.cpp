#include "DefaultPrintService.h"

#include "QtPrinterPrintService.h"

#ifdef TESSAVO_HAVE_CUPS
#include "CupsPrintService.h"
#endif

namespace tessavo {

std::shared_ptr<PrintService> makeDefaultPrintService() {
#ifdef TESSAVO_HAVE_CUPS
    // CUPS takes the PDF as it is and reports how the job ended; QPrinter only knows it was handed over.
    return std::make_shared<CupsPrintService>();
#else
    return std::make_shared<QtPrinterPrintService>();
#endif
}

bool defaultPrintServiceNeedsGui() {
#ifdef TESSAVO_HAVE_CUPS
    return false;
#else
    return true;
#endif
}

} // namespace tessavo
