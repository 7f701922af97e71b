/*
 * Prints a PDF through QPrinter by turning its pages into images first. printPdf gathers what the
 * job needs in one heap object and returns a future; a coroutine then sets up the printer on a
 * worker thread, has the PDF workers measure and render the pages one after another, and draws
 * them on a worker thread. Exceptions from these steps end up in that future, whereas a failed
 * page change or a failed end of the job comes back as an outcome that is not completed. The
 * printer queries are plain functions run on worker threads.
 */
#include "QtPrinterPrintService.h"

#include "protocol/MessageError.h"
#include "workers/PdfWorkerPool.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>

namespace tessavo {

namespace {

// A print job set up on a worker thread: the printer, and the document in a file for the PDF workers,
// which open files only.
struct PrinterJob {
    QString printerName;
    std::unique_ptr<QPrinter> printer;
    double dpi = 0;
    // Deleted with its file when the last shared pointer to the job goes, so the job must live
    // until the last page is rendered.
    QTemporaryDir folder;
    QString documentPath;
};

// What one call of printPdf owns while it runs.
struct PrintTask {
    std::shared_ptr<PdfWorkerPool> pdfWorkers;
    QByteArray document;
    PrintRequest request;
    QPromise<PrintOutcome> promise;
};

// An empty name means the system's default printer. A null info becomes a MessageError, so callers
// get a usable printer or an exception.
QPrinterInfo findPrinter(const QString& name) {
    const QPrinterInfo info =
        name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        if (name.isEmpty())
            throw MessageError(QStringLiteral("没有默认打印机"));
        throw MessageError(QStringLiteral("打印机 %1 不存在").arg(name));
    }
    return info;
}

std::shared_ptr<PrinterJob> setUpJob(const QByteArray& document, const PrintRequest& request) {
    const QPrinterInfo info = findPrinter(request.printer);
    auto job = std::make_shared<PrinterJob>();
    job->printerName = info.printerName();
    job->printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    QPrinter& printer = *job->printer;
    printer.setDocName(request.jobName);
    // Full-page mode puts the origin at the sheet's corner instead of the printable area's, which
    // drawPages relies on to cover the whole paper.
    printer.setFullPage(true);
    // With the fuzzy match, a size within a few points of a standard one, such as 596 by 842 for
    // A4, is taken as that paper.
    printer.setPageLayout(
        QPageLayout(QPageSize(request.pageSizePoints, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    // A 1200 dpi printer gives 300 here, a 203 dpi one stays at 203.
    job->dpi = std::min(printer.resolution(), QtPrinterPrintService::maxRenderDpi);

    job->documentPath = job->folder.filePath(QStringLiteral("document.pdf"));
    QFile file(job->documentPath);
    // The flush hands the buffered bytes to the system before the PDF workers open the file by its
    // path; a short write counts as a failure too.
    if (!job->folder.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(document) != document.size() || !file.flush())
        throw MessageError(QStringLiteral("要打印的文档无法写入临时文件"));
    return job;
}

PrintOutcome drawPages(const std::shared_ptr<PrinterJob>& job, const QList<PageImage>& pages,
                       const QList<QSizeF>& sizes) {
    QPrinter& printer = *job->printer;
    QPainter painter;
    // Starting the painter starts the print job and its first page, so newPage is called only from
    // the second page on.
    if (!painter.begin(&printer))
        throw MessageError(QStringLiteral("无法在打印机 %1 上开始打印任务").arg(job->printerName));
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    for (qsizetype page = 0; page < pages.size(); ++page) {
        if (page > 0 && !printer.newPage()) {
            // Aborted before the painter ends, since ending it would otherwise finish the job with
            // the pages drawn so far.
            printer.abort();
            painter.end();
            return {false,
                    QStringLiteral("打印机 %1 无法开始打印第 %2 页").arg(job->printerName).arg(page + 1)};
        }
        const QSizeF points = sizes.at(page);
        // The smaller ratio keeps the page's proportions. On paper of 2480 by 3508 pixels, a
        // landscape page of 842 by 595 points gets min(2.95, 5.90) = 2.95 and fills the width from
        // the top left corner, unrotated.
        const double scale = std::min(paper.width() / points.width(), paper.height() / points.height());
        painter.drawImage(QRectF(paper.topLeft(), points * scale), pages.at(page).decode());
    }
    const bool ended = painter.end();
    if (!ended || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return {false, QStringLiteral("打印机 %1 在打印时报告了错误").arg(job->printerName)};
    return {true, {}};
}

QCoro::Task<PrintOutcome> printDocument(PrintTask& task) {
    QFuture<std::shared_ptr<PrinterJob>> settingUp = QtConcurrent::run(setUpJob, task.document, task.request);
    const std::shared_ptr<PrinterJob> job = co_await settingUp;

    PdfWorkerReply sizes;
    std::exception_ptr unread;
    try {
        QFuture<PdfWorkerReply> measuring =
            task.pdfWorkers->submit(PdfWorkerRequest::pageSizes(job->documentPath));
        sizes = co_await measuring;
    } catch (...) {
        unread = std::current_exception();
    }
    // Reached both when measuring failed and when the document has no pages; only in the first
    // case does the error carry a cause.
    if (sizes.pageSizes.isEmpty())
        throw MessageError(QStringLiteral("要打印的文档不是可读取的 PDF"), unread);

    QList<PageImage> pages;
    for (int page = 0; page < sizes.pageSizes.size(); ++page) {
        try {
            // PDF units are 1/72 inch, so 300 dpi gives a scale of about 4.17 and a page 595
            // points wide becomes about 2479 pixels.
            QFuture<PdfWorkerReply> rendering = task.pdfWorkers->submit(PdfWorkerRequest::renderAtScale(
                job->documentPath, page, job->dpi / 72.0, PdfWorkerRequest::Encoding::Planes));
            pages.append((co_await rendering).planes);
        } catch (...) {
            throw MessageError(QStringLiteral("无法为打印渲染第 %1 页").arg(page + 1), std::current_exception());
        }
    }
    // Both lists run in page order with equal length, as drawPages looks up the size by the
    // image's index.
    QFuture<PrintOutcome> drawing = QtConcurrent::run(drawPages, job, pages, sizes.pageSizes);
    co_return co_await drawing;
}

// Takes ownership of `task`. A raw pointer parameter: GCC 12 destroys class-type coroutine arguments
// twice in some cases.
QCoro::Task<> fulfil(PrintTask* task) {
    // Held in the coroutine's frame, so the reference given to printDocument stays valid across
    // its suspensions.
    const std::unique_ptr<PrintTask> owned(task);
    try {
        QCoro::Task<PrintOutcome> printing = printDocument(*owned);
        owned->promise.addResult(co_await printing);
    } catch (...) {
        owned->promise.setException(std::current_exception());
    }
    owned->promise.finish();
}

QList<SystemPrinter> listPrinters() {
    QList<SystemPrinter> printers;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        printers.append({info.printerName(), info.description(), info.isDefault()});
    // Compares code units, so upper case sorts first: "Office" comes before "lab".
    std::sort(printers.begin(), printers.end(),
              [](const SystemPrinter& a, const SystemPrinter& b) { return a.name < b.name; });
    return printers;
}

// Returns an empty string when no problem is found; a missing printer becomes text here instead of
// an exception.
QString checkPrinter(const QString& name) {
    try {
        const QPrinterInfo info = findPrinter(name);
        if (info.state() == QPrinter::Error || info.state() == QPrinter::Aborted)
            return QStringLiteral("打印机 %1 已停止或报告了错误").arg(info.printerName());
        return {};
    } catch (const MessageError& error) {
        return error.message();
    }
}

Margins readMargins(const QString& name) {
    QPrinter printer(findPrinter(name), QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPageLayout layout = printer.pageLayout();
    // minimumMargins answers in the layout's current units, so points are set before reading it.
    layout.setUnits(QPageLayout::Point);
    const QMarginsF least = layout.minimumMargins();
    return Margins{least.left(), least.top(), least.right(), least.bottom()};
}

} // namespace

QFuture<QList<SystemPrinter>> QtPrinterPrintService::printers() {
    return QtConcurrent::run(listPrinters);
}

QFuture<QString> QtPrinterPrintService::printerProblem(const QString& printer) {
    return QtConcurrent::run(checkPrinter, printer);
}

QFuture<Margins> QtPrinterPrintService::printableMargins(const QString& printer) {
    return QtConcurrent::run(readMargins, printer);
}

QFuture<PrintOutcome> QtPrinterPrintService::printPdf(const QByteArray& document,
                                                      const PrintRequest& request) {
    auto* task = new PrintTask{_pdfWorkers, document, request, {}};
    task->promise.start();
    // Taken before fulfil runs, because the coroutine owns the task from then on and deletes it
    // when done.
    QFuture<PrintOutcome> outcome = task->promise.future();
    // Runs to its end on its own; the future is how the caller learns of it.
    [[maybe_unused]] QCoro::Task<> running = fulfil(task);
    return outcome;
}

} // namespace tessavo
