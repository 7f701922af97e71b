#include "engine/PdfProcessingService.h"

#include "errors/MessageError.h"
#include "workers/PdfWorkerPool.h"
#include "engine/BatchDocument.h"

#include <QCoroFuture>
#include <algorithm>
#include <deque>

#include <memory>
#include <vector>

namespace tessavo {

namespace {

PdfWorkerRequest measureRequest(const QueuedFile& file) {
    return PdfWorkerRequest::measure(file.path());
}

// Page 1 at two pixels per point, compressed by the worker as the sheets embed it.
PdfWorkerRequest sheetImageRequest(const QueuedFile& file) {
    return PdfWorkerRequest::renderAtScale(file.path(), 0, 2, PdfWorkerRequest::Encoding::Planes);
}

PdfPageSizeInfo sizeInfoOf(const PdfWorkerReply& reply) {
    const QSizeF size = reply.pageSizes.value(0);
    return PdfPageSizeInfo(size.width(), size.height(), reply.pageCount);
}

// The requests sent ahead for one file of the list.
struct Lookahead {
    QueuedFilePtr file;
    QFuture<PdfWorkerReply> measuring;
    QFuture<PdfWorkerReply> rendering; // sent once the measurement shows a single page
    bool renderingSent = false;
    bool abandoned = false; // the run has ended without taking the results
};
using LookaheadPtr = std::shared_ptr<Lookahead>;

// The working state of one batchProcessFiles call. Owned by its coroutine, so the caller's temporaries
// (the log callback) need not outlive the call.
//
// The next files are measured ahead, and each single-page one rendered as soon as its measurement comes
// back, so that every worker of the pool is busy while this run waits for one file. The run itself takes
// the results in list order, as if it had asked for each in turn: a later file that fails, or finishes
// first, is not seen before the files ahead of it.
class BatchRun {
public:
    BatchRun(const PdfProcessingService& service, const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
             LogCallback onLog, PdfProcessingService::BatchCallback onBatch, PdfSheetWriter::IdMode idMode)
        : _service(service)
        , _files(files)
        , _batchPageLimit(batchPageLimit)
        , _onLog(std::move(onLog))
        , _onBatch(std::move(onBatch))
        , _current(idMode)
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
    LookaheadPtr _sendAhead(const QueuedFilePtr& file) const;
    QFuture<PdfWorkerReply> _rendering(Lookahead& lookahead) const;

    const PdfProcessingService& _service;
    const QList<QueuedFilePtr>& _files;
    const qint64 _batchPageLimit;
    const LogCallback _onLog;
    const PdfProcessingService::BatchCallback _onBatch; // empty: batches are kept in _results
    qsizetype _notedLength = 0;
    QList<QByteArray> _results;
    qsizetype _batchCount = 0;
    BatchDocument _current;
    PdfSheetWriter::IdMode _idMode;
    LookaheadPtr _waiting;           // the pairing buffer: a small invoice waiting for its partner
    const int _window;               // files sent ahead of the one the run is at
    std::deque<LookaheadPtr> _ahead; // for the files from _aheadIndex on
    qsizetype _aheadIndex = 0;
};

BatchRun::~BatchRun() {
    // Whatever is still on its way is of no use now: renders not yet taken by a worker are dropped.
    std::vector<LookaheadPtr> open(_ahead.begin(), _ahead.end());
    if (_waiting)
        open.push_back(_waiting);
    // Only renders are cancelled: a measurement carries a continuation, and Qt 6.4's cancel() walks
    // the continuation chain through the continuation's data even after it has been freed.
    for (const LookaheadPtr& lookahead : open) {
        lookahead->abandoned = true;
        if (lookahead->renderingSent)
            lookahead->rendering.cancel();
    }
}

LookaheadPtr BatchRun::_sendAhead(const QueuedFilePtr& file) const {
    auto lookahead = std::make_shared<Lookahead>();
    lookahead->file = file;
    PdfWorkerPool* pool = &_service.pool();
    lookahead->measuring = pool->submit(measureRequest(*file));
    lookahead->measuring.then(pool, [lookahead, pool](const PdfWorkerReply& reply) {
        if (lookahead->abandoned || lookahead->renderingSent || reply.pageCount != 1)
            return;
        lookahead->rendering = pool->submit(sheetImageRequest(*lookahead->file));
        lookahead->renderingSent = true;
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

QFuture<PdfWorkerReply> BatchRun::_rendering(Lookahead& lookahead) const {
    if (!lookahead.renderingSent) {
        lookahead.rendering = _service.pool().submit(sheetImageRequest(*lookahead.file));
        lookahead.renderingSent = true;
    }
    return lookahead.rendering;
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

        const PdfPageSizeInfo info = sizeInfoOf(co_await lookahead->measuring);

        if (info.pageCount() != 1) {
            _log(QStringLiteral("跳过: ") + name + QStringLiteral(" (页数: ") +
                 QString::number(info.pageCount()) + QStringLiteral(", 非发票文件)"));
            continue;
        }

        if (!isSmallInvoice(info)) {
            // A small invoice in the pairing buffer keeps waiting; its sheet comes after this one.
            _log(QStringLiteral("直通: ") + name);
            const PageImage image = (co_await _rendering(*lookahead)).planes;
            _current.addSheet(SheetLayout::Full, {image});
            co_await _batchCheck();
        } else if (!_waiting) {
            _log(QStringLiteral("缓冲: ") + name + QStringLiteral(" (等待配对)"));
            _waiting = lookahead;
        } else {
            _log(QStringLiteral("拼版: ") + _waiting->file->displayName() + QStringLiteral(" + ") + name);
            const PageImage top = (co_await _rendering(*_waiting)).planes;
            const PageImage bottom = (co_await _rendering(*lookahead)).planes;
            _current.addSheet(SheetLayout::Pair, {top, bottom});
            co_await _batchCheck();
            _waiting.reset();
        }
    }

    if (_waiting) {
        // No batch check after the lone sheet: the final flush closes its batch.
        _log(QStringLiteral("收尾: ") + _waiting->file->displayName() + QStringLiteral(" (单独成页)"));
        const PageImage image = (co_await _rendering(*_waiting)).planes;
        _current.addSheet(SheetLayout::Lone, {image});
        _waiting.reset();
    }
    co_await flushBatch();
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
    _current = BatchDocument(_idMode);
    const QByteArray bytes = co_await saving;
    ++_batchCount;
    if (_onBatch)
        _onBatch(bytes, sheets);
    else
        _results.append(bytes);
}

} // namespace

QFuture<PdfPageSizeInfo> PdfProcessingService::analyzePdf(const QueuedFile& file) const {
    return _pool.submit(measureRequest(file)).then(sizeInfoOf);
}

QFuture<QImage> PdfProcessingService::_rasterizePage(const QueuedFile& file) const {
    return _pool.submit(sheetImageRequest(file))
        .then(QtFuture::Launch::Async, [](const PdfWorkerReply& reply) { return reply.planes.decode(); });
}

QCoro::Task<QList<QByteArray>> PdfProcessingService::batchProcessFiles(const QList<QueuedFilePtr>& files,
                                                                       qint64 batchPageLimit,
                                                                       const LogCallback& onLog) const {
    return BatchRun::execute(new BatchRun(*this, files, batchPageLimit, onLog, {}, _idMode));
}

QCoro::Task<qsizetype> PdfProcessingService::batchProcessFiles(const QList<QueuedFilePtr>& files,
                                                               qint64 batchPageLimit,
                                                               const LogCallback& onLog,
                                                               const BatchCallback& onBatch) const {
    return BatchRun::stream(new BatchRun(*this, files, batchPageLimit, onLog, onBatch, _idMode));
}

} // namespace tessavo
