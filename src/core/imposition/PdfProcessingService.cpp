#include "imposition/PdfProcessingService.h"

#include "engine/BatchDocument.h"
#include "engine/InvoicePages.h"
#include "engine/PageLimits.h"
#include "protocol/MessageError.h"
#include "errors/PageLimitError.h"
#include "protocol/PdfError.h"
#include "imposition/PackingRule.h"
#include "imposition/PairingRule.h"
#include "imposition/ReadAhead.h"
#include "invoices/InvoiceNumber.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

#include <QCoroFuture>
#include <algorithm>

#include <memory>
#include <optional>
#include <utility>

namespace tessavo {

namespace {

// Page 1's measurement also tells whether the file is still the one the intake read.
PdfWorkerRequest measureRequest(const QueuedFile& file) {
    PdfWorkerRequest request = PdfWorkerRequest::measure(file.path(), 0);
    request.identify = true;
    request.knownSha256 = file.sha256();
    return request;
}

// A page at two pixels per point, compressed by the worker as the sheets embed it.
PdfWorkerRequest sheetImageRequest(const QueuedFile& file) {
    return PdfWorkerRequest::renderAtScale(file.path(), 0, 2, PdfWorkerRequest::Encoding::Planes);
}

PdfError changedWhileRead(const QueuedFile& file) {
    return PdfError(PdfCause::Changed, QStringLiteral("the file changed while the run was reading it"),
                    file.path());
}

PdfPageSizeInfo sizeInfoOf(const PdfWorkerReply& reply) {
    const QSizeF size = reply.pageSizes.value(0);
    return PdfPageSizeInfo(size.width(), size.height(), reply.pageCount);
}

std::unique_ptr<SheetRule> ruleFor(const SheetOptions& options) {
    if (options.pack)
        return std::make_unique<PackingRule>(PackOptions::forRun(options));
    return std::make_unique<PairingRule>();
}

// The working state of one batchProcessFiles call. Owned by its coroutine, so the caller's temporaries
// (the log callback) need not outlive the call.
//
// The pages come from the read-ahead in list order; the rule decides which share a sheet; the run adds
// the sheets the rule gives, in its order, and cuts them into batches.
class BatchRun {
public:
    BatchRun(const PdfProcessingService& service, const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
             LogCallback onLog, PdfProcessingService::BatchCallback onBatch, PdfSheetWriter::IdMode idMode,
             const SheetOptions& options, PdfProcessingService::ChangedFileCheck onChanged = {})
        : _service(service)
        , _files(files)
        , _batchPageLimit(batchPageLimit)
        , _onLog(std::move(onLog))
        , _onBatch(std::move(onBatch))
        , _options(options)
        , _onChanged(std::move(onChanged))
        , _current(idMode, options)
        , _idMode(idMode)
        , _ahead(service.pool(), files, options, std::max(2, 2 * service.pool().workerCount()))
        , _rule(ruleFor(options)) {}
    ~BatchRun() {
        QList<LookaheadPtr> open = _rule->held();
        open.append(_placing);
        ReadAhead::abandon(open);
        // A run that ended early leaves no room held for pages it will never write.
        for (const QueuedFilePtr& file : _files)
            _service.pool().reads().written(file->path());
    }
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Each takes ownership of `run` (see async/Tasks.h on owned coroutine arguments).
    static QCoro::Task<QList<QByteArray>> execute(BatchRun* run);
    static QCoro::Task<qsizetype> stream(BatchRun* run);

private:
    QCoro::Task<> _process();
    // Hands one measured page to the rule and adds the sheets it completes.
    QCoro::Task<> _place(const LookaheadPtr& lookahead, const PdfPageSizeInfo& info);
    // Logs each step's line and adds its sheet, if any, followed by the batch check.
    QCoro::Task<> _take(QList<SheetStep> steps);
    QCoro::Task<SheetPage> _sheetPage(const LookaheadPtr& lookahead);
    // Whether the file measured in `measured` is to be placed, and with which identity (set in
    // `lookahead`): a file changed since the intake read it is logged and put to onChanged.
    QCoro::Task<bool> _identify(const LookaheadPtr& lookahead, const PdfWorkerReply* measured);
    QCoro::Task<> flushBatch();
    QCoro::Task<> _batchCheck();
    void _log(const QString& line) const {
        if (_onLog)
            _onLog(line);
    }
    void _checkLength() const {
        if (_files.size() != _notedLength)
            throw MessageError(
                QStringLiteral("Concurrent modification: the file list changed while the batches "
                               "were being built (%1 files at the start, %2 now)")
                    .arg(_notedLength)
                    .arg(_files.size()));
    }

    const PdfProcessingService& _service;
    const QList<QueuedFilePtr>& _files;
    const qint64 _batchPageLimit;
    const LogCallback _onLog;
    const PdfProcessingService::BatchCallback _onBatch; // empty: batches are kept in _results
    const SheetOptions _options;
    const PdfProcessingService::ChangedFileCheck _onChanged;
    qsizetype _notedLength = 0;
    QList<QByteArray> _results;
    qsizetype _batchCount = 0;
    BatchDocument _current;
    QList<PdfProcessingService::PlacedFile> _currentFiles; // on _current's sheets
    PdfSheetWriter::IdMode _idMode;
    ReadAhead _ahead;
    const std::unique_ptr<SheetRule> _rule;
    QList<LookaheadPtr> _placing; // the pages of the steps being taken
    qint64 _placedPages = 0;      // counted against PageLimits::perRun as each file is reached
};

QCoro::Task<QList<QByteArray>> BatchRun::execute(BatchRun* run) {
    const std::unique_ptr<BatchRun> self(run);
    co_await self->_process();
    co_return std::move(self->_results);
}

QCoro::Task<qsizetype> BatchRun::stream(BatchRun* run) {
    const std::unique_ptr<BatchRun> self(run);
    co_await self->_process();
    co_return self->_batchCount;
}

QCoro::Task<> BatchRun::_process() {
    _notedLength = _files.size();
    for (qsizetype index = 0;; ++index) {
        _checkLength();
        if (index >= _notedLength)
            break;
        // A copy, not a reference: the caller may reallocate its list while this run waits.
        const QueuedFilePtr file = _files.at(index);
        const QString name = file->displayName();
        const LookaheadPtr lookahead = _ahead.file(index, file, _notedLength);

        const PdfWorkerReply measured = co_await lookahead->measuring;
        if (measured.pageCount == 0)
            throw PdfError(PdfCause::NoPages,
                           QStringLiteral("page 1 is out of range: the document has no pages"), file->path());
        // Before the read-ahead's own continuation, perhaps: the placement is taken here then.
        if (!lookahead->abandoned && invoicePageCount(measured.pageCount, _options.multiPage) > 0)
            _ahead.adopt(lookahead, measured);
        const PdfPageSizeInfo info = sizeInfoOf(measured);
        const qint64 pages = invoicePageCount(info.pageCount(), _options.multiPage);
        if (pages == 0) {
            _log(QStringLiteral("跳过: ") + name + QStringLiteral(" (页数: ") +
                 QString::number(info.pageCount()) + QStringLiteral(", 非发票文件)"));
            _service.pool().reads().written(file->path());
            continue;
        }
        if (pages > PageLimits::perFile)
            throw PageLimitError(PageLimitError::Scope::File, name, pages, PageLimits::perFile);
        _placedPages += pages;
        if (_placedPages > PageLimits::perRun)
            throw PageLimitError(PageLimitError::Scope::Run, name, _placedPages, PageLimits::perRun);
        if (!co_await _identify(lookahead, &measured)) {
            _service.pool().reads().written(file->path());
            continue;
        }
        lookahead->name = invoicePageName(name, 0, info.pageCount());
        lookahead->keptWithItsFile = pages > 1;
        co_await _place(lookahead, info);
        for (qint64 page = 1; page < pages; ++page) {
            const LookaheadPtr next = _ahead.page(file, page, pages);
            next->name = invoicePageName(name, page, info.pageCount());
            const PdfWorkerReply pageMeasured = co_await next->measuring;
            if (pageMeasured.sha256 != lookahead->identity.sha256)
                throw changedWhileRead(*file);
            next->identity = {lookahead->identity.sha256,
                              InvoiceIdentity::numberOf(pageMeasured.fields, pageMeasured.text),
                              pageMeasured.fields};
            next->keptWithItsFile = true;
            co_await _place(next, sizeInfoOf(pageMeasured));
        }
    }

    co_await _take(_rule->finish());
    co_await flushBatch();
}

QCoro::Task<> BatchRun::_place(const LookaheadPtr& lookahead, const PdfPageSizeInfo& info) {
    lookahead->pageSize = QSizeF(info.width(), info.height());
    co_await _take(_rule->add(lookahead));
}

QCoro::Task<> BatchRun::_take(QList<SheetStep> steps) {
    for (const SheetStep& step : steps)
        _placing.append(step.pages);
    for (const SheetStep& step : steps) {
        _log(step.line);
        if (step.pages.isEmpty())
            continue;
        QList<SheetPage> pages;
        for (const LookaheadPtr& page : step.pages)
            pages.append(co_await _sheetPage(page));
        if (step.packed)
            _current.addPackedSheet(*step.packed, pages);
        else
            _current.addSheet(step.layout, pages);
        for (const LookaheadPtr& page : step.pages)
            _currentFiles.append({page->file, page->pageSize, page->identity, page->page});
        co_await _batchCheck();
    }
    _placing.clear();
}

QCoro::Task<bool> BatchRun::_identify(const LookaheadPtr& lookahead, const PdfWorkerReply* measured) {
    const InvoiceIdentity& known = lookahead->file->identity();
    lookahead->identity.sha256 = measured->sha256;
    const bool same = measured->sha256 == known.sha256;
    lookahead->identity.invoiceNumber =
        same ? known.invoiceNumber : InvoiceIdentity::numberOf(measured->fields, measured->text);
    lookahead->identity.fields = same ? known.fields : measured->fields;
    // A file the intake did not read has nothing to differ from.
    if (known.sha256.isEmpty() || measured->sha256 == known.sha256)
        co_return true;
    _log(QStringLiteral("文件已变化: ") + lookahead->file->displayName());
    if (!_onChanged)
        co_return true;
    co_return co_await _onChanged(lookahead->file, lookahead->identity);
}

QCoro::Task<SheetPage> BatchRun::_sheetPage(const LookaheadPtr& lookahead) {
    if (_options.mode == SheetMode::Vector) {
        _ahead.askVector(lookahead);
        QString cause;
        std::optional<PdfWorkerReply> reply;
        try {
            reply = co_await lookahead->vector;
        } catch (const PdfError& e) {
            if (e.isFinal())
                throw;
            cause = e.detail();
        }
        if (reply) {
            if (reply->sha256 != lookahead->identity.sha256)
                throw changedWhileRead(*lookahead->file);
            co_return reply->vectorPage;
        }
        // The PDF engine measured the page, so it is likely to render it; if not, its error ends the run.
        _log(QStringLiteral("改用位图: ") + lookahead->name + QStringLiteral(" (矢量读取失败: ") + cause +
             QLatin1Char(')'));
    }
    _ahead.askRendering(lookahead);
    const PdfWorkerReply reply = co_await lookahead->rendering;
    if (reply.sha256 != lookahead->identity.sha256)
        throw changedWhileRead(*lookahead->file);
    co_return reply.planes;
}

QCoro::Task<> BatchRun::_batchCheck() {
    if (_current.pageCount() >= _batchPageLimit) {
        co_await flushBatch();
    }
}

QCoro::Task<> BatchRun::flushBatch() {
    if (_current.pageCount() == 0)
        co_return;
    const qsizetype sheets = _current.pageCount();
    QFuture<QByteArray> saving = _current.save();
    _current = BatchDocument(_idMode, _options);
    const QList<PdfProcessingService::PlacedFile> placed = std::exchange(_currentFiles, {});
    const QByteArray bytes = co_await saving;
    ++_batchCount;
    if (_onBatch)
        _onBatch(bytes, sheets, placed);
    else
        _results.append(bytes);
    // Their pages are out of this process's hands: room for the pages ahead.
    for (const PdfProcessingService::PlacedFile& file : placed)
        _service.pool().reads().written(file.file->path());
}

} // namespace

PdfReadCache::Placing PdfProcessingService::placingFor(const SheetOptions& options) {
    return {options.mode == SheetMode::Vector ? PdfWorkerRequest::Placement::Vector
                                              : PdfWorkerRequest::Placement::Render,
            options.multiPage == MultiPageMode::EachPageAnInvoice};
}

QFuture<PdfPageSizeInfo> PdfProcessingService::analyzePdf(const QueuedFile& file) const {
    return _pool.submit(measureRequest(file)).then(sizeInfoOf);
}

QFuture<QImage> PdfProcessingService::_rasterizePage(const QueuedFile& file) const {
    return _pool.submit(sheetImageRequest(file))
        .then(QtFuture::Launch::Async, [](const PdfWorkerReply& reply) { return reply.planes.decode(); });
}

QCoro::Task<QList<QByteArray>> PdfProcessingService::batchProcessFiles(const QList<QueuedFilePtr>& files,
                                                                       qint64 batchPageLimit,
                                                                       const LogCallback& onLog,
                                                                       const SheetOptions& options) const {
    return BatchRun::execute(new BatchRun(*this, files, batchPageLimit, onLog, {}, _idMode, options));
}

QCoro::Task<qsizetype> PdfProcessingService::batchProcessFiles(
    const QList<QueuedFilePtr>& files, qint64 batchPageLimit, const LogCallback& onLog,
    const BatchCallback& onBatch, const SheetOptions& options, const ChangedFileCheck& onChanged) const {
    return BatchRun::stream(
        new BatchRun(*this, files, batchPageLimit, onLog, onBatch, _idMode, options, onChanged));
}

} // namespace tessavo
