#pragma once

#include "geometry/A4.h"
#include "geometry/Margins.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSizeF>
#include <QString>

namespace tessavo {

// What a batch asks of the printer. The defaults are what every batch is printed with.
struct PrintRequest {
    QString printer; // empty: the system's default printer
    QString jobName = QStringLiteral("Document");
    QSizeF pageSizePoints{a4::width, a4::height};
};

// How a print job ended: printed (`completed`), failed, or unknown. `completed` is false for a job the
// system cancelled or aborted, or one that could not finish because its queue stopped; `reason` then says
// why in the print system's words. `unknown` (never with `completed`) is a job whose end cannot be told: the
// print system no longer knows it, or a cancel did not reach it, so it may still print.
struct PrintOutcome {
    bool completed = false;
    QString reason;
    bool unknown = false;
    int jobId = 0; // the print system's number for the job; 0 when it gives none
};

// A printer the system offers.
struct SystemPrinter {
    QString name;        // what PrintRequest::printer takes
    QString description; // the system's text for people, as the administrator set it; may be empty
    bool isDefault = false;

    bool operator==(const SystemPrinter&) const = default;
};

// Prints PDF bytes without a dialog. The future completes when the print system has finished with the
// job; it fails with an AppError when the job cannot be submitted (no printer, the queue refuses it).
class PrintService {
public:
    virtual ~PrintService() = default;
    virtual QFuture<PrintOutcome> printPdf(const QByteArray& document, const PrintRequest& request) = 0;

    // The system's printers, by name. Fails with an AppError when the print system cannot be asked. A
    // service that knows of no printers (one that prints nowhere) lists none.
    virtual QFuture<QList<SystemPrinter>> printers();

    // What keeps `printer` (empty: the default printer) from taking a run's jobs, in the print system's
    // words: it does not exist, it is stopped, it does not accept jobs, or the print system cannot be
    // reached. Empty when the printer is usable; never fails. A service that knows of no printers finds
    // each one missing.
    virtual QFuture<QString> printerProblem(const QString& printer);

    // The edges of an A4 sheet that `printer` (empty: the default printer) cannot print on, as the print
    // system reports them (IPP media-*-margin, which CUPS takes from a PPD's imageable area). None when
    // it reports none; fails with an AppError when the printer does not exist or the print system cannot
    // be asked. A service that knows of no printers reports none.
    virtual QFuture<Margins> printableMargins(const QString& printer);
};

} // namespace tessavo
