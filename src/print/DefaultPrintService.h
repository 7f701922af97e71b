#pragma once

#include "printing/PrintService.h"

#include <memory>

namespace tessavo {

// The print service of this build: CUPS where it was built with CUPS (Linux, macOS), QPrinter elsewhere
// (Windows).
std::shared_ptr<PrintService> makeDefaultPrintService();

// Whether that service needs a QGuiApplication (QPrinter does, CUPS does not).
bool defaultPrintServiceNeedsGui();

} // namespace tessavo
