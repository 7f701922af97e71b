#include "imposition/ReadAhead.h"

#include "engine/InvoicePages.h"
#include "protocol/PdfError.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

#include <algorithm>

namespace tessavo {

namespace {

// A page at two pixels per point, compressed by the worker as the sheets embed it.
PdfWorkerRequest sheetImageRequest(const QueuedFile& file, int page) {
    return PdfWorkerRequest::renderAtScale(file.path(), page, 2, PdfWorkerRequest::Encoding::Planes);
}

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

} // namespace

ReadAhead::ReadAhead(PdfWorkerPool& pool, const QList<QueuedFilePtr>& files, const SheetOptions& options,
                     int window)
    : _pool(pool)
    , _files(files)
    , _options(options)
    , _window(window) {}

ReadAhead::~ReadAhead() {
    QList<LookaheadPtr> open(_filesAhead.begin(), _filesAhead.end());
    open.append(QList<LookaheadPtr>(_pagesAhead.begin(), _pagesAhead.end()));
    abandon(open);
}

void ReadAhead::abandon(const QList<LookaheadPtr>& lookaheads) {
    // Only renders are cancelled: a measurement and a vector page carry a continuation, and Qt 6.4's
    // cancel() walks the continuation chain through the continuation's data even after it has been freed.
    for (const LookaheadPtr& lookahead : lookaheads) {
        lookahead->abandoned = true;
        if (lookahead->renderingSent)
            lookahead->rendering.cancel();
    }
}

LookaheadPtr ReadAhead::_send(const QueuedFilePtr& file, int page) const {
    auto lookahead = std::make_shared<Lookahead>();
    lookahead->file = file;
    lookahead->page = page;
    PdfWorkerPool* pool = &_pool;
    // Page 1 comes from the file's one reading, which the intake has usually made already: with the
    // page placed as this run places it, the run asks the workers for nothing more.
    // A later page of a file placed page by page is an invoice of its own: its measurement reads its
    // fields too, in the same opening of the file, for the history and the summary to name that page's
    // invoice.
    lookahead->measuring = page == 0 ? pool->reads().take(file->path(), file->sha256().isEmpty())
                                     : pool->submit(PdfWorkerRequest::fields(file->path(), page));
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

LookaheadPtr ReadAhead::file(qsizetype index, const QueuedFilePtr& file, qsizetype length) {
    while (!_filesAhead.empty() && _filesIndex < index) {
        _filesAhead.pop_front();
        ++_filesIndex;
    }
    if (_filesAhead.empty())
        _filesIndex = index;
    const qsizetype end = std::min(index + 1 + _window, std::min(length, _files.size()));
    for (qsizetype next = _filesIndex + qsizetype(_filesAhead.size()); next < end; ++next)
        _filesAhead.push_back(_send(_files.at(next)));
    // The list was changed in place since the requests were sent: they were for another file.
    if (_filesAhead.front()->file != file) {
        _filesAhead.front()->abandoned = true;
        _filesAhead.front() = _send(file);
    }
    return _filesAhead.front();
}

LookaheadPtr ReadAhead::page(const QueuedFilePtr& file, qint64 page, qint64 pageCount) {
    // Page 2 starts a new file: what is left is the last file's, all of it taken.
    if (page == 1) {
        _pagesAhead.clear();
        _pagesIndex = page;
    }
    while (!_pagesAhead.empty() && _pagesIndex < page) {
        _pagesAhead.pop_front();
        ++_pagesIndex;
    }
    const qint64 end = std::min(page + 1 + _window, pageCount);
    for (qint64 next = _pagesIndex + qint64(_pagesAhead.size()); next < end; ++next)
        _pagesAhead.push_back(_send(file, int(next)));
    return _pagesAhead.front();
}

void ReadAhead::adopt(const LookaheadPtr& lookahead, const PdfWorkerReply& read) {
    adoptPlacement(lookahead, read, &_pool, _options.mode);
}

void ReadAhead::askVector(const LookaheadPtr& lookahead) {
    sendVector(lookahead, &_pool);
}

void ReadAhead::askRendering(const LookaheadPtr& lookahead) {
    sendRendering(*lookahead, _pool);
}

} // namespace tessavo
