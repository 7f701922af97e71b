#pragma once

#include "geometry/SheetOptions.h"
#include "imposition/Lookahead.h"

#include <QList>

#include <deque>

namespace tessavo {

class PdfWorkerPool;

// The read-ahead of a run: the files after the one the run is at (and the next pages of a file placed
// page by page) are measured on every worker of the pool, and each page to place is asked for (as
// vectors or as its render, as the options place it) as soon as its measurement shows it is placed.
// The run takes the results in list order, as if it had asked for each in turn.
class ReadAhead {
public:
    // `files` is the run's list, read in place; it and `pool` must outlive the read-ahead. `window`:
    // files, and pages of a file, sent ahead of the one the run is at.
    ReadAhead(PdfWorkerPool& pool, const QList<QueuedFilePtr>& files, const SheetOptions& options,
              int window);
    // Whatever is still on its way is of no use now: renders not yet taken by a worker are dropped.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The requests for the file at `index`, which is `file`, with those for the files after it up to
    // `length` (the list's length when the run started) sent. A file the list no longer holds at its
    // place is asked for anew.
    LookaheadPtr file(qsizetype index, const QueuedFilePtr& file, qsizetype length);
    // The requests for page `page` (1 or more) of `file`, which has pageCount pages to place; sends those
    // for its next pages.
    LookaheadPtr page(const QueuedFilePtr& file, qint64 page, qint64 pageCount);

    // Takes page 1 as the file's reading placed it, when it did so as this run places it.
    void adopt(const LookaheadPtr& lookahead, const PdfWorkerReply& read);
    // Asks for the page as vectors (and, when qpdf cannot read it, for its render at once).
    void askVector(const LookaheadPtr& lookahead);
    // Asks for the page's render.
    void askRendering(const LookaheadPtr& lookahead);

    // Marks requests whose results the run will not take, and drops their renders not yet begun.
    static void abandon(const QList<LookaheadPtr>& lookaheads);

private:
    LookaheadPtr _send(const QueuedFilePtr& file, int page = 0) const;

    PdfWorkerPool& _pool;
    const QList<QueuedFilePtr>& _files;
    const SheetOptions _options;
    const int _window;
    std::deque<LookaheadPtr> _filesAhead; // for the files from _filesIndex on
    qsizetype _filesIndex = 0;
    std::deque<LookaheadPtr> _pagesAhead; // for the pages from _pagesIndex on of the file the run is at
    qint64 _pagesIndex = 0;
};

} // namespace tessavo
