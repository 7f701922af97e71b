#pragma once

#include "engine/PdfPageSizeInfo.h"
#include "intake/QueuedFile.h"
#include "engine/PdfSheetWriter.h"
#include "log/LogLine.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

namespace tessavo {

// The imposition engine: measures queued PDFs, renders their first pages and lays them onto A4 sheets
// in batch documents. Holds no state between calls; all steps resume on the calling (UI) thread.
class PdfProcessingService {
public:

    explicit PdfProcessingService(PdfSheetWriter::IdMode idMode = PdfSheetWriter::IdMode::Random)
        : _idMode(idMode) {}

    // Page count and size of page 1, measured on a worker. Fails with PdfError for a file that cannot be
    // opened (missing, damaged, encrypted, not a PDF) or has no page.
    QFuture<PdfPageSizeInfo> analyzePdf(const QueuedFile& file) const;

    // Page 1 at two pixels per point (truncated), annotations drawn, unpainted pixels transparent. Fails like
    // analyzePdf, with PdfError for a page too large to render and with MessageError "Failed to render PDF
    // page: <path>" when the rasteriser yields no image.
    QFuture<QImage> _rasterizePage(const QueuedFile& file) const;

    // Lays the single-page files of `files` onto A4 sheets and completes with the batch documents
    // (complete PDF files of at most batchPageLimit sheets each; a limit below 1 gives one sheet per
    // batch). Each decision goes to onLog, synchronously, before the work it announces.
    // `files` is the caller's live list, read in place: it and this service must outlive the run, and a
    // change of its length while the run is under way fails the run. The first error ends the run; nothing is
    // returned then, and nothing is logged about it. onLog is copied.
    QCoro::Task<QList<QByteArray>> batchProcessFiles(const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
                                                     const LogCallback& onLog) const;

    using BatchCallback = std::function<void(const QByteArray& batch, qsizetype sheetCount)>;
    // The same run, handing each batch to onBatch as soon as it is saved instead of keeping it, so that
    // memory stays bounded by one batch however long the list. An error thrown by onBatch ends the run.
    // Completes with the number of batches.
    QCoro::Task<qsizetype> batchProcessFiles(const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
                                             const LogCallback& onLog, const BatchCallback& onBatch) const;

private:
    PdfSheetWriter::IdMode _idMode;
};

} // namespace tessavo
