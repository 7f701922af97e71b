#pragma once

#include "summary/SummaryInvoice.h"

#include <QList>

namespace tessavo {

class FileListModel;

// The invoices of the print list as its summary lists them.
class ListSummary {
public:
    // One per file the run will print, in list order: files it skips (multi-page ones left out,
    // unreadable ones) are not on the claim. A file's fields are those the list holds, corrections by
    // hand included; while it holds none, what the file's identity tells (its number).
    static QList<SummaryInvoice> invoicesOf(const FileListModel& list);
};

} // namespace tessavo
