#pragma once

#include "geometry/SheetOptions.h"
#include "intake/QueuedFile.h"
#include "log/LogLine.h"

#include <QList>

namespace tessavo {

class PdfWorkerPool;

// tessavo-impose --list: the invoices a run would place, one tab-separated line per invoice page
// (InvoiceListing), read by the workers and placed nowhere.
class InvoiceList {
public:
    // The header, then a line per page in list order: a single-page file's, each page of a multi-page
    // file when the sheets place every page (each page's fields from its text and its QR), none for a
    // multi-page file the run skips, which is logged as the run logs it. False, after logging its error,
    // at the first file that cannot be read: the run would end there too.
    static bool print(const QList<QueuedFilePtr>& files, PdfWorkerPool& pool, const SheetOptions& sheets,
                      const LogCallback& log);
};

} // namespace tessavo
