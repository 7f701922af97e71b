#include "workers/PdfReadCache.h"

#include "protocol/PdfError.h"
#include "workers/PdfWorkerPool.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace tessavo {

PdfReadCache::PdfReadCache(PdfWorkerPool& pool, qint64 budgetBytes, QObject* parent)
    : QObject(parent)
    , _pool(pool)
    , _budgetBytes(budgetBytes) {}

qint64 PdfReadCache::roomFor(qint64 batchPageLimit) {
    return (1 + batchesAhead) * 2 * std::max<qint64>(1, batchPageLimit);
}

QString PdfReadCache::keyOf(const QString& path) {
    return QDir::current().absoluteFilePath(path);
}

std::pair<qint64, qint64> PdfReadCache::stampOf(const QString& path) {
    const QFileInfo file(path);
    return {file.size(), file.lastModified().toMSecsSinceEpoch()};
}

qint64 PdfReadCache::heavyBytes(const PdfWorkerReply& reply) {
    return reply.planes.rgbFlate().size() + reply.planes.alphaFlate().size() + reply.vectorPage.pdf().size() +
           reply.text.size() * qint64(sizeof(QChar));
}

PdfWorkerReply PdfReadCache::Entry::kept() const {
    return whole ? *whole : PdfWorkerReply::unpackLight(light);
}

QFuture<PdfWorkerReply> PdfReadCache::read(const QString& path, bool withText) {
    return _read(path, withText, false);
}

QFuture<PdfWorkerReply> PdfReadCache::take(const QString& path, bool withText) {
    return _read(path, withText, true);
}

void PdfReadCache::written(const QString& path) {
    const auto entry = _entries.find(keyOf(path));
    if (entry != _entries.end() && entry->taken)
        _release(*entry);
}

void PdfReadCache::forget(const QString& path) {
    const auto entry = _entries.find(keyOf(path));
    if (entry == _entries.end())
        return;
    _release(*entry);
    _entries.erase(entry);
}

void PdfReadCache::_release(Entry& entry) {
    _heldBytes -= entry.bytes;
    if (entry.bytes > 0 || entry.holdsRoom)
        _full = false;
    if (entry.holdsRoom)
        --_heldPages;
    entry.bytes = 0;
    entry.holdsRoom = false;
}

QFuture<PdfWorkerReply> PdfReadCache::_read(const QString& path, bool withText, bool take) {
    const QString key = keyOf(path);
    const auto [size, modified] = stampOf(key);
    auto entry = _entries.find(key);
    if (entry != _entries.end() && entry->size == size && entry->modified == modified) {
        if (entry->reading) {
            entry->taken = entry->taken || take;
            return *entry->reading;
        }
        if (entry->failure) // kept as it is: reading again would fail again
            return QtFuture::makeExceptionalFuture<PdfWorkerReply>(entry->failure);
        PdfWorkerReply kept = entry->kept();
        if (!withText || !kept.text.isEmpty() || kept.pageCount == 0) {
            if (take && !entry->taken) {
                // The page leaves with the run; its room is held until its batch is written.
                entry->taken = true;
                if (entry->whole) {
                    entry->light = kept.packLight();
                    entry->whole.reset();
                }
            }
            return QtFuture::makeReadyFuture(std::move(kept));
        }
    }
    if (entry != _entries.end()) {
        _release(*entry);
        _entries.erase(entry);
    }
    Placing how = placing();
    // A vector page is small, and whether it can be placed is what the row shows; a render shows the
    // row nothing, and past the budget it would only pass through this process on its way out. A run
    // takes what it asks for at once, and its read-ahead bounds how much.
    if (!take && _full && how.place == PdfWorkerRequest::Placement::Render)
        how.place = PdfWorkerRequest::Placement::None;
    // Past the room the page is left for the run to ask for as it reaches the file: placed now, it
    // would wait here for the whole run, or be dropped and read again.
    if (!take && _heldPages >= _pageRoom)
        how.place = PdfWorkerRequest::Placement::None;
    PdfWorkerRequest request = PdfWorkerRequest::read(path, how.place, how.multiPage);
    QFuture<PdfWorkerReply> reading = _pool.submit(request);
    const quint64 serial = ++_serial;
    Entry added;
    added.size = size;
    added.modified = modified;
    added.reading = reading;
    added.serial = serial;
    added.taken = take;
    added.holdsRoom = how.place != PdfWorkerRequest::Placement::None;
    if (added.holdsRoom)
        ++_heldPages;
    _entries.insert(key, std::move(added));
    // Not the future itself in its own continuation: that would keep the reply alive for ever.
    reading.then(this, [guard = QPointer<PdfReadCache>(this), key, serial](QFuture<PdfWorkerReply> done) {
        if (guard)
            guard->_finished(key, serial, done);
    });
    return reading;
}

void PdfReadCache::_finished(const QString& key, quint64 serial, QFuture<PdfWorkerReply> done) {
    const auto found = _entries.find(key);
    if (found == _entries.end() || found->serial != serial)
        return; // forgotten, or read again meanwhile
    // The pool's future is let go of: the reply it holds, placement and all, goes with the last caller.
    found->reading.reset();
    try {
        _keep(*found, done.result());
    } catch (const PdfError& e) {
        _release(*found);
        // Not the file's doing (no worker could start): the next asker tries again.
        if (e.cause() == PdfCause::WorkerUnavailable)
            _entries.erase(found);
        else
            found->failure = std::current_exception();
    } catch (...) {
        _release(*found);
        found->failure = std::current_exception();
    }
}

void PdfReadCache::_keep(Entry& entry, const PdfWorkerReply& reply) {
    if (!reply.hasPlacement() || reply.placeStatus != PdfWorkerReply::Status::Ok)
        _release(entry); // nothing placed to wait for the run
    const qint64 bytes = heavyBytes(reply);
    bool whole = false;
    if (entry.taken) {
        // On its way to the sheets: counted until its batch is written, kept no longer here.
        if (entry.holdsRoom) {
            entry.bytes = bytes;
            _heldBytes += bytes;
        }
    } else if (_heldBytes + bytes > _budgetBytes) {
        _release(entry);
        _full = _full || bytes > 0;
    } else if (!entry.holdsRoom && _pageRoom != unlimitedPages) {
        // Left for the run to place: its text was for the intake, which had it with the reply, and
        // kept it would grow with every file.
    } else {
        entry.bytes = bytes;
        _heldBytes += bytes;
        whole = bytes > 0;
    }
    if (whole)
        entry.whole = std::make_shared<const PdfWorkerReply>(reply);
    else
        entry.light = reply.packLight();
}

} // namespace tessavo
