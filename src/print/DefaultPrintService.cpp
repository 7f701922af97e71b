#include "DefaultPrintService.h"

#include "QtPrinterPrintService.h"

#ifdef TESSAVO_HAVE_CUPS
#include "CupsPrintService.h"
#endif

namespace tessavo {

std::shared_ptr<PrintService>
makeDefaultPrintService([[maybe_unused]] const std::shared_ptr<PdfWorkerPool>& pdfWorkers) {
#ifdef TESSAVO_HAVE_CUPS
    // CUPS takes the PDF as it is and reports how the job ended; QPrinter only knows it was handed over.
    return std::make_shared<CupsPrintService>();
#else
    return std::make_shared<QtPrinterPrintService>(pdfWorkers);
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
