#include "InvoiceList.h"

#include "async/BlockingWait.h"
#include "engine/InvoicePages.h"
#include "engine/PageLimits.h"
#include "protocol/AppError.h"
#include "errors/PageLimitError.h"
#include "invoices/InvoiceListing.h"
#include "log/VisibleText.h"
#include "platform/Console.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

namespace tessavo {

bool InvoiceList::print(const QList<QueuedFilePtr>& files, PdfWorkerPool& pool, const SheetOptions& sheets,
                        const LogCallback& log) {
    // All asked at once: the workers share the work. The intake read each file already; its reading is
    // kept, and only a file it could not keep is read again.
    QList<QFuture<PdfWorkerReply>> readings;
    for (const QueuedFilePtr& file : files)
        readings.append(pool.reads().read(file->path()));
    writeConsoleLine(stdout, InvoiceListing::header());
    qint64 listedPages = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QueuedFilePtr& file = files[i];
        try {
            const PdfWorkerReply reply = blockingWait(readings[i]);
            reply.throwIfFailed(file->path());
            const qint64 pages = invoicePageCount(reply.pageCount, sheets.multiPage);
            if (pages == 0) {
                log(QStringLiteral("跳过: ") + file->displayName() + QStringLiteral(" (页数: ") +
                    QString::number(reply.pageCount) + QStringLiteral(", 非发票文件)"));
                continue;
            }
            if (pages > PageLimits::perFile)
                throw PageLimitError(PageLimitError::Scope::File, file->displayName(), pages,
                                     PageLimits::perFile);
            listedPages += pages;
            if (listedPages > PageLimits::perRun)
                throw PageLimitError(PageLimitError::Scope::Run, file->displayName(), listedPages,
                                     PageLimits::perRun);
            // The fields the intake read, as the list and the duplicate check know them.
            const InvoiceFields first =
                file->sha256() == reply.sha256 ? file->identity().fields : reply.fields;
            // Each later page is an invoice of its own, read as page 1 is: its text and its QR code.
            QList<QFuture<PdfWorkerReply>> later;
            for (qint64 page = 1; page < pages; ++page)
                later.append(pool.submit(PdfWorkerRequest::fields(file->path(), int(page))));
            writeConsoleLine(stdout, visibleText(InvoiceListing::line(file->path(), 1, first)));
            for (qint64 page = 1; page < pages; ++page) {
                const PdfWorkerReply read = blockingWait(later[page - 1]);
                read.throwIfFailed(file->path());
                writeConsoleLine(stdout,
                                 visibleText(InvoiceListing::line(file->path(), int(page + 1), read.fields)));
            }
        } catch (...) {
            log(visibleText(errorText(std::current_exception())));
            return false;
        }
    }
    return true;
}

} // namespace tessavo
