#pragma once

#include "engine/A4.h"

#include <QByteArray>
#include <QFuture>
#include <QSizeF>
#include <QString>

namespace tessavo {

// What a batch asks of the printer. The defaults are what every batch is printed with.
struct PrintRequest {
    QString printer; // empty: the system's default printer
    QString jobName = QStringLiteral("Document");
    QSizeF pageSizePoints{a4::width, a4::height};
};

// How a print job ended. `completed` is false for a job the system cancelled or aborted, or one that
// could not finish because its queue stopped; `reason` then says why in the print system's words.
struct PrintOutcome {
    bool completed = false;
    QString reason;
};

// Prints PDF bytes without a dialog. The future completes when the print system has finished with the
// job; it fails with an AppError when the job cannot be submitted (no printer, the queue refuses it).
class PrintService {
public:
    virtual ~PrintService() = default;
    virtual QFuture<PrintOutcome> printPdf(const QByteArray& document, const PrintRequest& request) = 0;
};

} // namespace tessavo
