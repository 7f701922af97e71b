#include "home/FileChecks.h"

#include "errors/AppError.h"
#include "workers/PdfWorkerPool.h"

#include <QPointer>
#include <QSet>

namespace tessavo {

FileChecks::FileChecks(PdfWorkerPool& pool, QObject* parent)
    : QObject(parent)
    , _pool(pool) {}

void FileChecks::follow(const QList<QueuedFilePtr>& files) {
    QSet<const QueuedFile*> listed;
    listed.reserve(files.size());
    for (const QueuedFilePtr& file : files) {
        listed.insert(file.get());
        if (!_checks.contains(file.get()))
            _check(file);
    }
    _checks.removeIf([&listed](const auto& entry) { return !listed.contains(entry.key()); });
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
                entry->error = errorText(std::current_exception());
            }
            emit guard->changed();
        });
}

} // namespace tessavo
