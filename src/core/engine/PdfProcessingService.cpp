#include "engine/PdfProcessingService.h"

#include "errors/MessageError.h"
#include "engine/BatchDocument.h"
#include "engine/PdfRasterizer.h"

#include <QCoroFuture>

#include <memory>

namespace tessavo {

namespace {

// NaN is not <= 500, so a page whose sides are not numbers counts as large.
bool isSmallInvoice(const PdfPageSizeInfo& info) {
    if (info.height() <= 500)
        return true;
    return info.width() <= 500;
}

// The working state of one batchProcessFiles call. Owned by its coroutine, so the caller's temporaries
// (the log callback) need not outlive the call.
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
        , _idMode(idMode) {}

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
    QueuedFilePtr _waiting; // the pairing buffer: a small invoice waiting for its partner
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

        const PdfPageSizeInfo info = co_await _service.analyzePdf(*file);

        if (info.pageCount() != 1) {
            _log(QStringLiteral("跳过: ") + name + QStringLiteral(" (页数: ") +
                 QString::number(info.pageCount()) + QStringLiteral(", 非发票文件)"));
            continue;
        }

        if (!isSmallInvoice(info)) {
            // A small invoice in the pairing buffer keeps waiting; its sheet comes after this one.
            _log(QStringLiteral("直通: ") + name);
            const QImage image = co_await _service._rasterizePage(*file);
            _current.addSheet(SheetLayout::Full, {image});
            co_await _batchCheck();
        } else if (!_waiting) {
            _log(QStringLiteral("缓冲: ") + name + QStringLiteral(" (等待配对)"));
            _waiting = file;
        } else {
            _log(QStringLiteral("拼版: ") + _waiting->displayName() + QStringLiteral(" + ") + name);
            const QImage top = co_await _service._rasterizePage(*_waiting);
            const QImage bottom = co_await _service._rasterizePage(*file);
            _current.addSheet(SheetLayout::Pair, {top, bottom});
            co_await _batchCheck();
            _waiting.reset();
        }
    }

    if (_waiting) {
        // No batch check after the lone sheet: the final flush closes its batch.
        _log(QStringLiteral("收尾: ") + _waiting->displayName() + QStringLiteral(" (单独成页)"));
        const QImage image = co_await _service._rasterizePage(*_waiting);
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
    return PdfRasterizer::measureFirstPage(file.path());
}

QFuture<QImage> PdfProcessingService::_rasterizePage(const QueuedFile& file) const {
    return PdfRasterizer::renderFirstPage(file.path());
}

QCoro::Task<QList<QByteArray>> PdfProcessingService::batchProcessFiles(const QList<QueuedFilePtr>& files,
                                                                       qint64 batchPageLimit,
                                                                       const LogCallback& onLog) const {
    return BatchRun::execute(new BatchRun(*this, files, batchPageLimit, onLog, {}, _idMode));
}

QCoro::Task<qsizetype> PdfProcessingService::batchProcessFiles(const QList<QueuedFilePtr>& files,
                                                               qint64 batchPageLimit, const LogCallback& onLog,
                                                               const BatchCallback& onBatch) const {
    return BatchRun::stream(new BatchRun(*this, files, batchPageLimit, onLog, onBatch, _idMode));
}

} // namespace tessavo
