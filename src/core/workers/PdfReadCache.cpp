#include "workers/PdfReadCache.h"

#include "protocol/PdfError.h"
#include "workers/PdfWorkerPool.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace tessavo {

PdfReadCache::PdfReadCache(PdfWorkerPool& pool, qint64 budgetBytes, QObject* parent)
    : QObject(parent)
    , _pool(pool)
    , _budgetBytes(budgetBytes) {}

QString PdfReadCache::keyOf(const QString& path) {
    return QDir::current().absoluteFilePath(path);
}

QString PdfReadCache::stampOf(const QString& path) {
    const QFileInfo file(path);
    return QString::number(file.size()) + QLatin1Char('\n') +
           QString::number(file.lastModified().toMSecsSinceEpoch());
}

qint64 PdfReadCache::heavyBytes(const PdfWorkerReply& reply) {
    return reply.planes.rgbFlate().size() + reply.planes.alphaFlate().size() + reply.vectorPage.pdf().size() +
           reply.text.size() * qint64(sizeof(QChar));
}

void PdfReadCache::dropHeavy(PdfWorkerReply& reply) {
    reply.planes = {};
    reply.vectorPage = {};
    reply.text.clear();
    reply.text.squeeze();
    // A failure to place stays (it is small, and what the row shows); a page placed is asked for again.
}

QFuture<PdfWorkerReply> PdfReadCache::read(const QString& path, bool withText) {
    return _read(path, withText, false);
}

QFuture<PdfWorkerReply> PdfReadCache::take(const QString& path, bool withText) {
    return _read(path, withText, true);
}

void PdfReadCache::forget(const QString& path) {
    const auto entry = _entries.find(keyOf(path));
    if (entry == _entries.end())
        return;
    _release(entry->bytes);
    _entries.erase(entry);
}

void PdfReadCache::_release(qint64 bytes) {
    _heldBytes -= bytes;
    if (bytes > 0)
        _full = false;
}

QFuture<PdfWorkerReply> PdfReadCache::_read(const QString& path, bool withText, bool take) {
    const QString key = keyOf(path);
    const QString stamp = stampOf(key);
    auto entry = _entries.find(key);
    if (entry != _entries.end() && entry->stamp == stamp) {
        if (!entry->done) {
            entry->taken = entry->taken || take;
            return entry->reading;
        }
        PdfWorkerReply kept;
        bool ok = true;
        try {
            kept = entry->reading.result();
        } catch (...) {
            ok = false;
        }
        if (!ok)
            return entry->reading; // a failure is kept as it is: reading again would fail again
        if (!withText || !kept.text.isEmpty() || kept.pageCount == 0) {
            if (take && entry->bytes > 0) {
                PdfWorkerReply light = kept;
                dropHeavy(light);
                _release(entry->bytes);
                entry->bytes = 0;
                entry->reading = QtFuture::makeReadyFuture(light);
            }
            return QtFuture::makeReadyFuture(kept);
        }
    }
    if (entry != _entries.end()) {
        _release(entry->bytes);
        _entries.erase(entry);
    }
    Placing how = placing();
    // A vector page is small, and whether it can be placed is what the row shows; a render shows the
    // row nothing, and past the budget it would only pass through this process on its way out.
    if (_full && how.place == PdfWorkerRequest::Placement::Render)
        how.place = PdfWorkerRequest::Placement::None;
    PdfWorkerRequest request = PdfWorkerRequest::read(path, how.place, how.multiPage);
    QFuture<PdfWorkerReply> reading = _pool.submit(request);
    const quint64 serial = ++_serial;
    _entries.insert(key, Entry{stamp, reading, serial, false, take, 0});
    // Not the future itself in its own continuation: that would keep the reply alive for ever.
    reading.then(this,
                 [guard = QPointer<PdfReadCache>(this), key, stamp, serial](QFuture<PdfWorkerReply> done) {
                     if (guard)
                         guard->_finished(key, stamp, serial, done);
                 });
    return reading;
}

void PdfReadCache::_finished(const QString& key, const QString& stamp, quint64 serial,
                             QFuture<PdfWorkerReply> done) {
    const auto found = _entries.find(key);
    if (found == _entries.end() || found->serial != serial)
        return; // forgotten, or read again meanwhile
    found->done = true;
    PdfWorkerReply reply;
    try {
        reply = done.result();
    } catch (const PdfError& e) {
        // Not the file's doing (no worker could start): the next asker tries again.
        if (e.cause() == PdfCause::WorkerUnavailable)
            _entries.erase(found);
        return; // else the failed future itself is kept: reading again would fail again
    } catch (...) {
        return;
    }
    _keep(key, stamp, reply);
}

void PdfReadCache::_keep(const QString& key, const QString& stamp, const PdfWorkerReply& reply) {
    Entry& entry = _entries[key];
    PdfWorkerReply kept = reply;
    const qint64 bytes = heavyBytes(kept);
    if (entry.taken || _heldBytes + bytes > _budgetBytes) {
        _full = _full || (!entry.taken && bytes > 0);
        dropHeavy(kept);
        entry.bytes = 0;
    } else {
        entry.bytes = bytes;
        _heldBytes += bytes;
    }
    entry.stamp = stamp;
    entry.done = true;
    // The pool's future is let go of: the reply it holds, placement and all, goes with the last caller.
    entry.reading = QtFuture::makeReadyFuture(kept);
}

} // namespace tessavo
