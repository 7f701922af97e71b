#pragma once

#include "printing/PrintService.h"

#include <memory>

namespace tessavo {

class PdfWorkerPool;

// The print service of this build: CUPS where it was built with CUPS (Linux, macOS), QPrinter elsewhere
// (Windows), which draws the pages that `pdfWorkers` render.
std::shared_ptr<PrintService> makeDefaultPrintService(const std::shared_ptr<PdfWorkerPool>& pdfWorkers);

// Whether that service needs a QGuiApplication (QPrinter does, CUPS does not).
bool defaultPrintServiceNeedsGui();

} // namespace tessavo
