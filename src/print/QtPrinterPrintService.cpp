#include "QtPrinterPrintService.h"

#include "errors/MessageError.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QtConcurrent>

#include <algorithm>

namespace tessavo {

namespace {

QPrinterInfo findPrinter(const QString& name) {
    const QPrinterInfo info =
        name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        if (name.isEmpty())
            throw MessageError(QStringLiteral("There is no default printer"));
        throw MessageError(QStringLiteral("The printer %1 does not exist").arg(name));
    }
    return info;
}

PrintOutcome printDocument(const QByteArray& document, const PrintRequest& request) {
    const QPrinterInfo info = findPrinter(request.printer);

    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    if (pdf.status() != QPdfDocument::Status::Ready || pdf.pageCount() < 1)
        throw MessageError(QStringLiteral("The document to print is not a readable PDF"));

    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(request.jobName);
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(request.pageSizePoints, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    QPainter painter;
    if (!painter.begin(&printer))
        throw MessageError(QStringLiteral("Cannot start a print job on %1").arg(info.printerName()));
    const double dpi = std::min(printer.resolution(), QtPrinterPrintService::maxRenderDpi);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    QPdfDocumentRenderOptions options;
    // Seals and stamps are annotations on some invoices; the sheets carry them as pixels, but a document
    // printed here may not have been through the engine.
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    for (int page = 0; page < pdf.pageCount(); ++page) {
        if (page > 0 && !printer.newPage()) {
            printer.abort();
            painter.end();
            return {false, QStringLiteral("The printer %1 could not start page %2")
                               .arg(info.printerName())
                               .arg(page + 1)};
        }
        const QSizeF points = pdf.pagePointSize(page);
        const QSize pixels = (points * dpi / 72.0).toSize();
        const QImage image = pdf.render(page, pixels, options);
        if (image.isNull()) {
            printer.abort();
            painter.end();
            throw MessageError(QStringLiteral("Failed to render page %1 for printing").arg(page + 1));
        }
        const double scale = std::min(paper.width() / points.width(), paper.height() / points.height());
        painter.drawImage(QRectF(paper.topLeft(), points * scale), image);
    }
    const bool ended = painter.end();
    if (!ended || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return {false,
                QStringLiteral("The printer %1 reported an error while printing").arg(info.printerName())};
    return {true, {}};
}

QList<SystemPrinter> listPrinters() {
    QList<SystemPrinter> printers;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        printers.append({info.printerName(), info.description(), info.isDefault()});
    std::sort(printers.begin(), printers.end(),
              [](const SystemPrinter& a, const SystemPrinter& b) { return a.name < b.name; });
    return printers;
}

QString checkPrinter(const QString& name) {
    try {
        const QPrinterInfo info = findPrinter(name);
        if (info.state() == QPrinter::Error || info.state() == QPrinter::Aborted)
            return QStringLiteral("The printer %1 is stopped or reports an error").arg(info.printerName());
        return {};
    } catch (const MessageError& error) {
        return error.message();
    }
}

} // namespace

QFuture<QList<SystemPrinter>> QtPrinterPrintService::printers() {
    return QtConcurrent::run(listPrinters);
}

QFuture<QString> QtPrinterPrintService::printerProblem(const QString& printer) {
    return QtConcurrent::run(checkPrinter, printer);
}

QFuture<PrintOutcome> QtPrinterPrintService::printPdf(const QByteArray& document,
                                                      const PrintRequest& request) {
    return QtConcurrent::run(printDocument, document, request);
}

} // namespace tessavo
