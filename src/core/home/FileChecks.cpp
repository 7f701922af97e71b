#include "home/FileChecks.h"

#include "errors/AppError.h"
#include "errors/PdfError.h"
#include "workers/PdfWorkerPool.h"

#include <QPointer>
#include <QSet>

namespace tessavo {

FileChecks::FileChecks(PdfWorkerPool& pool, std::function<bool()> vectorSheets, QObject* parent)
    : QObject(parent)
    , _pool(pool)
    , _wantVectors(std::move(vectorSheets)) {}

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
    _vectorSent.removeIf([&listed](const QueuedFile* file) { return !listed.contains(file); });
}

FileMeasurement FileChecks::of(const QueuedFilePtr& file) const {
    return _checks.value(file.get());
}

void FileChecks::_check(const QueuedFilePtr& file) {
    _checks.insert(file.get(), FileMeasurement());
    // The continuation runs on the pool's thread (the UI thread); the guard covers checks that outlive
    // this object, and the captured handle keeps the key's address from being reused meanwhile.
    // Every page's size: what the run makes of a multi-page file depends on the options of the day.
    _pool.submit(PdfWorkerRequest::pageSizes(file->path()))
        .then(&_pool, [guard = QPointer<FileChecks>(this), file](QFuture<PdfWorkerReply> reply) {
            if (!guard)
                return;
            const auto entry = guard->_checks.find(file.get());
            if (entry == guard->_checks.end())
                return; // removed from the list meanwhile
            entry->done = true;
            try {
                entry->pageSizes = reply.result().pageSizes;
            } catch (...) {
                entry->failure = std::current_exception();
                entry->error = errorText(entry->failure);
            }
            if (entry->error.isEmpty() && !entry->pageSizes.isEmpty() && guard->_vectorSheets())
                guard->_checkVector(file);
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
            emit guard->changed();
        });
}

} // namespace tessavo
