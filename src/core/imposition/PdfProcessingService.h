#pragma once

#include "engine/PdfPageSizeInfo.h"
#include "engine/PdfSheetWriter.h"
#include "geometry/SheetOptions.h"
#include "intake/QueuedFile.h"
#include "log/LogLine.h"
#include "workers/PdfReadCache.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

namespace tessavo {

class PdfWorkerPool;

// The imposition engine: measures queued PDFs, renders their first pages and lays them onto A4 sheets
// in batch documents. Every PDF is opened by the worker pool, never in this process. Holds no state
// between calls; all steps resume on the calling (UI) thread.
class PdfProcessingService {
public:
    // `pool` must outlive the service.
    explicit PdfProcessingService(PdfWorkerPool& pool,
                                  PdfSheetWriter::IdMode idMode = PdfSheetWriter::IdMode::Random)
        : _pool(pool)
        , _idMode(idMode) {}

    // Page count and size of page 1. Fails with PdfError for a file that cannot be opened (missing,
    // damaged, encrypted, not a PDF, larger than the pool's limit), has no page, or makes its worker
    // overrun the time or memory limit.
    QFuture<PdfPageSizeInfo> analyzePdf(const QueuedFile& file) const;

    // Page 1 at two pixels per point (truncated), annotations drawn, unpainted pixels transparent. Fails like
    // analyzePdf, with PdfError for a page too large to render and with MessageError "Failed to render PDF
    // page: <path>" when the rasteriser yields no image.
    // The engine itself takes the page as the worker compressed it for the sheet, never decoded here.
    QFuture<QImage> _rasterizePage(const QueuedFile& file) const;

    // Lays the single-page files of `files` onto A4 sheets and completes with the batch documents
    // (complete PDF files of at most batchPageLimit sheets each; a limit below 1 gives one sheet per
    // batch). Each decision goes to onLog, synchronously, before the sheet it announces is added.
    // The files ahead are measured and rendered on every worker of the pool while earlier sheets are
    // made, but their results are taken in list order: the lines, sheets and errors are those of one
    // file after another.
    // Which pages share a sheet is the rule's: PairingRule, or with `options.pack` PackingRule, whose
    // sheets are logged "拼版: a.pdf + b.pdf + c.pdf" and counted against batchPageLimit like any other.
    // `options` (default: the sheets the program has always made): with MultiPageMode::EachPageAnInvoice
    // every page of a multi-page file is measured and placed in turn as if it were a file of its own, its
    // lines naming it "<name> 第 <n> 页" (InvoicePages); with SheetMode::Vector each page goes on its sheet
    // as a VectorPage that a worker reads with qpdf, in the box its render would take, so the lines and
    // boxes are those of raster mode. A page that qpdf cannot read is placed as its render after the line
    // "改用位图: <name> (矢量读取失败: <cause>)"; when the PDF engine cannot render it either, that
    // error ends the run as in raster mode. A page refused as hostile, or one that broke a worker's
    // limits, is not tried again as a render: its error ends the run (PdfError::isFinal). Cut lines and
    // turning are the sheets' (BatchDocument). `files` is the caller's live list, read in place: it and this
    // service must outlive the run, and a change of its length while the run is under way fails the run. The
    // first error ends the run; nothing is returned then, and nothing is logged about it. onLog is copied.
    QCoro::Task<QList<QByteArray>> batchProcessFiles(const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
                                                     const LogCallback& onLog,
                                                     const SheetOptions& options = {}) const;

    // A page of a file of the list laid onto a batch, with its size in points and the identity of the
    // bytes the run read from it: what was printed, even when the file changed after the intake. The
    // identity's number and fields are those of the page itself: a later page of a file placed page by
    // page is an invoice of its own.
    struct PlacedFile {
        QueuedFilePtr file;
        QSizeF pageSizePoints;
        InvoiceIdentity identity;
        int page = 0; // counted from 0; above 0 only when each page of the file is an invoice
    };
    // Asked about a file whose bytes, as the run read them, are not those the intake read (after the
    // line "文件已变化: <name>"): `now` is what would print. Completes with whether to place it; false
    // leaves the file out of the run.
    using ChangedFileCheck =
        std::function<QCoro::Task<bool>(const QueuedFilePtr& file, const InvoiceIdentity& now)>;
    // `files`: those laid onto the batch's sheets, in sheet order (the print history's record of it).
    using BatchCallback =
        std::function<void(const QByteArray& batch, qsizetype sheetCount, const QList<PlacedFile>& files)>;
    // The same run, handing each batch to onBatch as soon as it is saved instead of keeping it, so that
    // memory stays bounded by one batch however long the list. An error thrown by onBatch ends the run.
    // Completes with the number of batches.
    // Each file is identified by the bytes its measurement read: one that differs from what the intake
    // read goes to onChanged (none: it is placed after the line); one that changes again while the run
    // reads it ends the run with a PdfError. A file the intake did not identify is identified here.
    QCoro::Task<qsizetype> batchProcessFiles(const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
                                             const LogCallback& onLog, const BatchCallback& onBatch,
                                             const SheetOptions& options = {},
                                             const ChangedFileCheck& onChanged = {}) const;

    PdfWorkerPool& pool() const { return _pool; }

    // How the files' readings (PdfReadCache) place page 1 for runs with these options.
    static PdfReadCache::Placing placingFor(const SheetOptions& options);

private:
    PdfWorkerPool& _pool;
    PdfSheetWriter::IdMode _idMode;
};

} // namespace tessavo
