#pragma once

#include "intake/QueuedFile.h"
#include "protocol/PdfWorkerReply.h"

#include <QFuture>
#include <QSizeF>
#include <QString>

#include <memory>

namespace tessavo {

// The requests sent ahead for one page of one file of the list, and what the run learnt of the page.
struct Lookahead {
    QueuedFilePtr file;
    QSizeF pageSize; // once measured
    int page = 0;
    QString name; // the page in the log lines, once the run has reached it
    // A page of a file placed page by page: no sheet of another page may come between it and the
    // file's other pages.
    bool keptWithItsFile = false;
    InvoiceIdentity identity; // of the bytes measured: what the sheet must show
    QFuture<PdfWorkerReply> measuring;
    // What goes on the sheet, asked for once the measurement shows a page to place: the page as vectors
    // in vector mode, its render in raster mode and for a page that qpdf cannot read.
    QFuture<PdfWorkerReply> vector;
    QFuture<PdfWorkerReply> rendering;
    bool vectorSent = false;
    bool renderingSent = false;
    bool abandoned = false; // the run has ended without taking the results
};
using LookaheadPtr = std::shared_ptr<Lookahead>;

} // namespace tessavo
