#include "home/FileChecks.h"

#include "protocol/AppError.h"
#include "protocol/PdfError.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

#include <QPointer>
#include <QSet>

namespace tessavo {

FileChecks::FileChecks(PdfWorkerPool& pool, std::function<bool()> vectorSheets, QObject* parent)
    : QObject(parent)
    , _pool(pool)
    , _wantVectors(std::move(vectorSheets)) {
    // The intake's reading of each file places page 1 as the sheets of the day do, so that the run
    // finds it read. In vector mode page 1 of a file of several pages is read as vectors too: the row
    // needs to know whether it can be placed, and a vector page is small.
    _pool.reads().setPlacing([guard = QPointer<FileChecks>(this)] {
        const bool vector = guard && guard->_vectorSheets();
        return PdfReadCache::Placing{
            vector ? PdfWorkerRequest::Placement::Vector : PdfWorkerRequest::Placement::Render, vector};
    });
}

FileChecks::~FileChecks() {
    _pool.reads().setPlacing({});
}

void FileChecks::follow(const QList<QueuedFilePtr>& files) {
    QSet<const QueuedFile*> listed;
    listed.reserve(files.size());
    for (const QueuedFilePtr& file : files) {
        listed.insert(file.get());
        const auto entry = _checks.constFind(file.get());
        if (entry == _checks.cend())
            _check(file);
        else if (entry->done && entry->error.isEmpty() && _vectorSheets())
            _checkVector(file);
    }
    _checks.removeIf([&listed](const auto& entry) { return !listed.contains(entry.key()); });
    for (auto gone = _paths.begin(); gone != _paths.end();) {
        if (listed.contains(gone.key())) {
            ++gone;
            continue;
        }
        _pool.reads().forget(gone.value());
        gone = _paths.erase(gone);
    }
    _vectorSent.removeIf([&listed](const QueuedFile* file) { return !listed.contains(file); });
}

FileMeasurement FileChecks::of(const QueuedFilePtr& file) const {
    return _checks.value(file.get());
}

void FileChecks::_check(const QueuedFilePtr& file) {
    _checks.insert(file.get(), FileMeasurement());
    _paths.insert(file.get(), file->path());
    // The continuation runs on the pool's thread (the UI thread); the guard covers checks that outlive
    // this object, and the captured handle keeps the key's address from being reused meanwhile.
    // Every page's size: what the run makes of a multi-page file depends on the options of the day.
    _pool.reads()
        .read(file->path())
        .then(&_pool, [guard = QPointer<FileChecks>(this), file](QFuture<PdfWorkerReply> reply) {
            if (!guard)
                return;
            const auto entry = guard->_checks.find(file.get());
            if (entry == guard->_checks.end())
                return; // removed from the list meanwhile
            entry->done = true;
            try {
                const PdfWorkerReply& read = reply.result();
                entry->pageSizes = read.pageSizes;
                // Page 1 read as vectors already: the reading says whether it can be placed.
                if (read.placed == PdfWorkerRequest::Placement::Vector && guard->_vectorSheets()) {
                    guard->_vectorSent.insert(file.get());
                    try {
                        read.throwIfPlacementFailed(file->path());
                    } catch (const PdfError& e) {
                        if (e.isFinal()) {
                            entry->vectorFailure = std::current_exception();
                            entry->vectorError = e.text();
                        }
                    } catch (...) {
                    }
                }
            } catch (...) {
                entry->failure = std::current_exception();
                entry->error = errorText(entry->failure);
            }
            if (entry->error.isEmpty() && !entry->pageSizes.isEmpty() && guard->_vectorSheets())
                guard->_checkVector(file);
            emit guard->checked(file);
            emit guard->changed();
        });
}

void FileChecks::_checkVector(const QueuedFilePtr& file) {
    if (_vectorSent.contains(file.get()))
        return;
    _vectorSent.insert(file.get());
    _pool.submit(PdfWorkerRequest::vector(file->path(), 0))
        .then(&_pool, [guard = QPointer<FileChecks>(this), file](QFuture<PdfWorkerReply> reply) {
            if (!guard)
                return;
            const auto entry = guard->_checks.find(file.get());
            if (entry == guard->_checks.end())
                return;
            try {
                reply.result();
            } catch (const PdfError& e) {
                // A page qpdf merely cannot read is placed as its render; one refused or over a limit
                // cannot be placed at all.
                if (e.isFinal()) {
                    entry->vectorFailure = std::current_exception();
                    entry->vectorError = e.text();
                }
            } catch (...) {
            }
            emit guard->checked(file);
            emit guard->changed();
        });
}

} // namespace tessavo
