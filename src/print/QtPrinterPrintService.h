#pragma once

#include "printing/PrintService.h"

#include <memory>

namespace tessavo {

class PdfWorkerPool;

// Prints through QPrinter, the portable path (Windows): no dialog, the named printer or the system's
// default, the job named request.jobName, on request.pageSizePoints paper. Each page of the document is
// rendered by a PDF worker and drawn over the whole sheet, as CUPS prints the PDF itself: the request's
// margins are for documents laid out for the print, and a batch is finished. Pages are rendered at the
// printer's resolution but at most maxRenderDpi, which is twice the 144 dpi of the sheets' page images and
// keeps them sharp, without the memory a 1200 dpi sheet would take.
//
// The printer is set up and the job drawn on worker threads; the pages are rendered before the job
// starts, so that a document that cannot be rendered starts none. The outcome is completed when
// QPainter ends the job without error: QPrinter knows nothing of the job after it hands it to the system's
// spooler. Fails with MessageError when there is no such printer, the document is not a readable PDF, or
// the job cannot be started.
// Printers: those QPrinterInfo knows, the default marked. Printer problems: missing, or stopped or in error
// (QPrinterInfo::state); whether a printer accepts jobs is not known on this road.
//
// Needs a QGuiApplication; call printPdf on the pool's (UI) thread.
class QtPrinterPrintService : public PrintService {
public:
    static constexpr int maxRenderDpi = 300;

    explicit QtPrinterPrintService(std::shared_ptr<PdfWorkerPool> pdfWorkers)
        : _pdfWorkers(std::move(pdfWorkers)) {}

    QFuture<PrintOutcome> printPdf(const QByteArray& document, const PrintRequest& request) override;
    QFuture<QList<SystemPrinter>> printers() override;
    QFuture<QString> printerProblem(const QString& printer) override;
    // The printer's least margins on A4 as Qt's print support reads them.
    QFuture<Margins> printableMargins(const QString& printer) override;

private:
    std::shared_ptr<PdfWorkerPool> _pdfWorkers;
};

} // namespace tessavo
