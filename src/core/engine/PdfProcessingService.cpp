#include "engine/PdfProcessingService.h"

#include "engine/BatchDocument.h"
#include "engine/InvoicePages.h"
#include "engine/PageLimits.h"
#include "errors/PageLimitError.h"
#include "invoices/InvoiceNumber.h"
#include "protocol/MessageError.h"
#include "protocol/PdfError.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

#include <QCoroFuture>
#include <algorithm>
#include <deque>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tessavo {

namespace {

// Page 1's measurement also tells whether the file is still the one the intake read.
PdfWorkerRequest measureRequest(const QueuedFile& file, int page = 0) {
    PdfWorkerRequest request = PdfWorkerRequest::measure(file.path(), page);
    request.identify = page == 0;
    request.knownSha256 = file.identity().sha256;
    return request;
}

PdfError changedWhileRead(const QueuedFile& file) {
    return PdfError(PdfCause::Changed, QStringLiteral("the file changed while the run was reading it"),
                    file.path());
}

// A page at two pixels per point, compressed by the worker as the sheets embed it.
PdfWorkerRequest sheetImageRequest(const QueuedFile& file, int page = 0) {
    return PdfWorkerRequest::renderAtScale(file.path(), page, 2, PdfWorkerRequest::Encoding::Planes);
}

PdfPageSizeInfo sizeInfoOf(const PdfWorkerReply& reply) {
    const QSizeF size = reply.pageSizes.value(0);
    return PdfPageSizeInfo(size.width(), size.height(), reply.pageCount);
}

// The requests sent ahead for one page of one file of the list.
struct Lookahead {
    QueuedFilePtr file;
    QSizeF pageSize; // once measured
    int page = 0;
    QString name;             // the page in the log lines, once the run has reached it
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

void sendRendering(Lookahead& lookahead, PdfWorkerPool& pool) {
    if (lookahead.renderingSent)
        return;
    lookahead.rendering = pool.submit(sheetImageRequest(*lookahead.file, lookahead.page));
    lookahead.renderingSent = true;
}

void sendVector(const LookaheadPtr& lookahead, PdfWorkerPool* pool) {
    if (lookahead->vectorSent)
        return;
    lookahead->vector = pool->submit(PdfWorkerRequest::vector(lookahead->file->path(), lookahead->page));
    lookahead->vectorSent = true;
    // The render that stands in for a page qpdf cannot read is asked for at once, like any read-ahead;
    // not for a page that is refused or broke a limit, which the PDF engine would meet again.
    lookahead->vector
        .onFailed(pool,
                  [lookahead, pool](const PdfError& error) {
                      if (!lookahead->abandoned && !error.isFinal())
                          sendRendering(*lookahead, *pool);
                      return PdfWorkerReply();
                  })
        .onFailed(pool, [] { return PdfWorkerReply(); });
}

void sendPlacing(const LookaheadPtr& lookahead, PdfWorkerPool* pool, SheetMode mode) {
    if (mode == SheetMode::Vector)
        sendVector(lookahead, pool);
    else
        sendRendering(*lookahead, *pool);
}

// The page as the file's reading placed it, when it did so as this run places it: nothing more is asked
// of the workers. A vector page that qpdf could not read still has its render asked for at once.
bool adoptPlacement(const LookaheadPtr& lookahead, const PdfWorkerReply& read, PdfWorkerPool* pool,
                    SheetMode mode) {
    const auto wanted =
        mode == SheetMode::Vector ? PdfWorkerRequest::Placement::Vector : PdfWorkerRequest::Placement::Render;
    if (lookahead->page != 0 || read.placed != wanted || !read.hasPlacement())
        return false;
    if (lookahead->vectorSent || lookahead->renderingSent)
        return true;
    QFuture<PdfWorkerReply> placed;
    try {
        read.throwIfPlacementFailed(lookahead->file->path());
        placed = QtFuture::makeReadyFuture(read);
    } catch (const PdfError& e) {
        placed = QtFuture::makeExceptionalFuture<PdfWorkerReply>(std::current_exception());
        if (mode == SheetMode::Vector && !e.isFinal())
            sendRendering(*lookahead, *pool);
    } catch (...) {
        placed = QtFuture::makeExceptionalFuture<PdfWorkerReply>(std::current_exception());
    }
    if (mode == SheetMode::Vector) {
        lookahead->vector = placed;
        lookahead->vectorSent = true;
    } else {
        lookahead->rendering = placed;
        lookahead->renderingSent = true;
    }
    return true;
}

// The working state of one batchProcessFiles call. Owned by its coroutine, so the caller's temporaries
// (the log callback) need not outlive the call.
//
// The next files are measured ahead, and each page to place asked for as soon as its measurement comes
// back, so that every worker of the pool is busy while this run waits for one file; so are the next
// pages of a file placed page by page. The run itself takes the results in list order, as if it had
// asked for each in turn: a later file that fails, or finishes first, is not seen before the files ahead
// of it.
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
        , _window(std::max(2, 2 * service.pool().workerCount())) {}
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Each takes ownership of `run` (see async/Tasks.h on owned coroutine arguments).
    static QCoro::Task<QList<QByteArray>> execute(BatchRun* run);
    static QCoro::Task<qsizetype> stream(BatchRun* run);

private:
    QCoro::Task<> _process();
    // Logs the decision for one measured page and adds the sheet it completes, if any.
    QCoro::Task<> _place(const LookaheadPtr& lookahead, const PdfPageSizeInfo& info);
    QCoro::Task<SheetPage> _sheetPage(const LookaheadPtr& lookahead);
    // The waiting invoice on a sheet of its own, after the finishing line.
    QCoro::Task<> _addLoneSheet();
    // The same before the end of the list, followed by the batch check.
    QCoro::Task<> _closeWaiting();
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
    // The requests for the file at `index`, which is `file`; sends those for the files after it.
    LookaheadPtr _lookaheadFor(qsizetype index, const QueuedFilePtr& file);
    // The requests for page `page` (1 or more) of `file`, which has pageCount pages to place; sends those
    // for its next pages.
    LookaheadPtr _pageLookaheadFor(const QueuedFilePtr& file, qint64 page, qint64 pageCount);
    LookaheadPtr _sendAhead(const QueuedFilePtr& file, int page = 0) const;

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
    LookaheadPtr _waiting;           // the pairing buffer: a small invoice waiting for its partner
    const int _window;               // files, and pages of a file, sent ahead of the one the run is at
    std::deque<LookaheadPtr> _ahead; // for the files from _aheadIndex on
    qsizetype _aheadIndex = 0;
    std::deque<LookaheadPtr> _pagesAhead; // for the pages from _pagesAheadIndex on of the file the run is at
    qint64 _pagesAheadIndex = 0;
    qint64 _placedPages = 0; // counted against PageLimits::perRun as each file is reached
};

BatchRun::~BatchRun() {
    // Whatever is still on its way is of no use now: renders not yet taken by a worker are dropped.
    std::vector<LookaheadPtr> open(_ahead.begin(), _ahead.end());
    open.insert(open.end(), _pagesAhead.begin(), _pagesAhead.end());
    if (_waiting)
        open.push_back(_waiting);
    // Only renders are cancelled: a measurement and a vector page carry a continuation, and Qt 6.4's
    // cancel() walks the continuation chain through the continuation's data even after it has been freed.
    for (const LookaheadPtr& lookahead : open) {
        lookahead->abandoned = true;
        if (lookahead->renderingSent)
            lookahead->rendering.cancel();
    }
}

LookaheadPtr BatchRun::_sendAhead(const QueuedFilePtr& file, int page) const {
    auto lookahead = std::make_shared<Lookahead>();
    lookahead->file = file;
    lookahead->page = page;
    PdfWorkerPool* pool = &_service.pool();
    // Page 1 comes from the file's one reading, which the intake has usually made already: with the
    // page placed as this run places it, the run asks the workers for nothing more.
    lookahead->measuring = page == 0 ? pool->reads().take(file->path(), file->identity().sha256.isEmpty())
                                     : pool->submit(measureRequest(*file, page));
    lookahead->measuring.then(pool, [lookahead, pool, options = _options](const PdfWorkerReply& reply) {
        // Page 1 tells whether the file is placed at all; a later page is only asked for when it is.
        if (lookahead->abandoned ||
            (lookahead->page == 0 && invoicePageCount(reply.pageCount, options.multiPage) == 0))
            return;
        if (!adoptPlacement(lookahead, reply, pool, options.mode))
            sendPlacing(lookahead, pool, options.mode);
    });
    return lookahead;
}

LookaheadPtr BatchRun::_lookaheadFor(qsizetype index, const QueuedFilePtr& file) {
    while (!_ahead.empty() && _aheadIndex < index) {
        _ahead.pop_front();
        ++_aheadIndex;
    }
    if (_ahead.empty())
        _aheadIndex = index;
    const qsizetype end = std::min(index + 1 + _window, std::min(_notedLength, _files.size()));
    for (qsizetype next = _aheadIndex + qsizetype(_ahead.size()); next < end; ++next)
        _ahead.push_back(_sendAhead(_files.at(next)));
    // The list was changed in place since the requests were sent: they were for another file.
    if (_ahead.front()->file != file) {
        _ahead.front()->abandoned = true;
        _ahead.front() = _sendAhead(file);
    }
    return _ahead.front();
}

LookaheadPtr BatchRun::_pageLookaheadFor(const QueuedFilePtr& file, qint64 page, qint64 pageCount) {
    // Page 2 starts a new file: what is left is the last file's, all of it taken.
    if (page == 1) {
        _pagesAhead.clear();
        _pagesAheadIndex = page;
    }
    while (!_pagesAhead.empty() && _pagesAheadIndex < page) {
        _pagesAhead.pop_front();
        ++_pagesAheadIndex;
    }
    const qint64 end = std::min(page + 1 + _window, pageCount);
    for (qint64 next = _pagesAheadIndex + qint64(_pagesAhead.size()); next < end; ++next)
        _pagesAhead.push_back(_sendAhead(file, int(next)));
    return _pagesAhead.front();
}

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
        const LookaheadPtr lookahead = _lookaheadFor(index, file);

        const PdfWorkerReply measured = co_await lookahead->measuring;
        if (measured.pageCount == 0)
            throw PdfError(PdfCause::NoPages,
                           QStringLiteral("page 1 is out of range: the document has no pages"), file->path());
        // Before the continuation above, perhaps: the placement is taken here then.
        if (!lookahead->abandoned && invoicePageCount(measured.pageCount, _options.multiPage) > 0)
            adoptPlacement(lookahead, measured, &_service.pool(), _options.mode);
        const PdfPageSizeInfo info = sizeInfoOf(measured);
        const qint64 pages = invoicePageCount(info.pageCount(), _options.multiPage);
        if (pages == 0) {
            _log(QStringLiteral("跳过: ") + name + QStringLiteral(" (页数: ") +
                 QString::number(info.pageCount()) + QStringLiteral(", 非发票文件)"));
            continue;
        }
        if (pages > PageLimits::perFile)
            throw PageLimitError(PageLimitError::Scope::File, name, pages, PageLimits::perFile);
        _placedPages += pages;
        if (_placedPages > PageLimits::perRun)
            throw PageLimitError(PageLimitError::Scope::Run, name, _placedPages, PageLimits::perRun);
        if (!co_await _identify(lookahead, &measured))
            continue;
        lookahead->name = invoicePageName(name, 0, info.pageCount());
        lookahead->keptWithItsFile = pages > 1;
        co_await _place(lookahead, info);
        for (qint64 page = 1; page < pages; ++page) {
            const LookaheadPtr next = _pageLookaheadFor(file, page, pages);
            next->name = invoicePageName(name, page, info.pageCount());
            const PdfWorkerReply pageMeasured = co_await next->measuring;
            if (pageMeasured.sha256 != lookahead->identity.sha256)
                throw changedWhileRead(*file);
            next->identity = lookahead->identity;
            next->keptWithItsFile = true;
            co_await _place(next, sizeInfoOf(pageMeasured));
        }
    }

    // No batch check after the lone sheet: the final flush closes its batch.
    if (_waiting)
        co_await _addLoneSheet();
    co_await flushBatch();
}

QCoro::Task<> BatchRun::_addLoneSheet() {
    _log(QStringLiteral("收尾: ") + _waiting->name + QStringLiteral(" (单独成页)"));
    const SheetPage page = co_await _sheetPage(_waiting);
    _current.addSheet(SheetLayout::Lone, {page});
    _currentFiles.append({_waiting->file, _waiting->pageSize, _waiting->identity});
    _waiting.reset();
}

QCoro::Task<> BatchRun::_closeWaiting() {
    co_await _addLoneSheet();
    co_await _batchCheck();
}

QCoro::Task<> BatchRun::_place(const LookaheadPtr& lookahead, const PdfPageSizeInfo& info) {
    lookahead->pageSize = QSizeF(info.width(), info.height());
    if (!isSmallInvoice(info)) {
        // A small invoice in the pairing buffer keeps waiting and its sheet comes after this one, unless
        // it is a page of a file placed page by page: a two-page invoice whose goods list is large must
        // not print the list first and the invoice sheets later.
        if (_waiting && _waiting->keptWithItsFile)
            co_await _closeWaiting();
        _log(QStringLiteral("直通: ") + lookahead->name);
        const SheetPage page = co_await _sheetPage(lookahead);
        _current.addSheet(SheetLayout::Full, {page});
        _currentFiles.append({lookahead->file, lookahead->pageSize, lookahead->identity});
        co_await _batchCheck();
    } else if (!_waiting) {
        _log(QStringLiteral("缓冲: ") + lookahead->name + QStringLiteral(" (等待配对)"));
        _waiting = lookahead;
    } else {
        _log(QStringLiteral("拼版: ") + _waiting->name + QStringLiteral(" + ") + lookahead->name);
        const SheetPage top = co_await _sheetPage(_waiting);
        const SheetPage bottom = co_await _sheetPage(lookahead);
        _current.addSheet(SheetLayout::Pair, {top, bottom});
        _currentFiles.append({_waiting->file, _waiting->pageSize, _waiting->identity});
        _currentFiles.append({lookahead->file, lookahead->pageSize, lookahead->identity});
        co_await _batchCheck();
        _waiting.reset();
    }
}

QCoro::Task<bool> BatchRun::_identify(const LookaheadPtr& lookahead, const PdfWorkerReply* measured) {
    const InvoiceIdentity& known = lookahead->file->identity();
    lookahead->identity.sha256 = measured->sha256;
    lookahead->identity.invoiceNumber =
        measured->sha256 == known.sha256 ? known.invoiceNumber : InvoiceNumber::find(measured->text);
    // A file the intake did not read has nothing to differ from.
    if (known.sha256.isEmpty() || measured->sha256 == known.sha256)
        co_return true;
    _log(QStringLiteral("文件已变化: ") + lookahead->file->displayName());
    if (!_onChanged)
        co_return true;
    co_return co_await _onChanged(lookahead->file, lookahead->identity);
}

QCoro::Task<SheetPage> BatchRun::_sheetPage(const LookaheadPtr& lookahead) {
    PdfWorkerPool& pool = _service.pool();
    if (_options.mode == SheetMode::Vector) {
        sendVector(lookahead, &pool);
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
    sendRendering(*lookahead, pool);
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
