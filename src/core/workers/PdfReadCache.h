#pragma once

#include "protocol/PdfWorkerReply.h"
#include "protocol/PdfWorkerRequest.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace tessavo {

class PdfWorkerPool;

// One worker reading of each file, shared by the intake (its invoice number), the list's checks (its
// pages) and the run (its page 1 as the sheets place it), as long as the file keeps its size and
// modification time. Every reading places page 1 as the current sheet options would, so that a run
// straight after the intake asks the workers for nothing more.
//
// Memory is bounded whatever the number of files: the placed pages and texts kept wait within
// `budgetBytes`; beyond it only the light part (pages, hash) is kept, and the run asks for the page
// again. While there is no room, readings are not asked to render page 1 at all: a render would be
// dropped on arrival, and only the run's own request places it. A run takes what it places out of the
// cache. Lives on the pool's thread.
class PdfReadCache : public QObject {
    Q_OBJECT
public:
    struct Placing {
        PdfWorkerRequest::Placement place = PdfWorkerRequest::Placement::Render;
        bool multiPage = false; // files of several pages are placed too (each page an invoice)
    };
    static constexpr qint64 defaultBudgetBytes = qint64(64) << 20;

    explicit PdfReadCache(PdfWorkerPool& pool, qint64 budgetBytes = defaultBudgetBytes,
                          QObject* parent = nullptr);

    // How readings place page 1 from now on; unset: rendered, single-page files only.
    void setPlacing(std::function<Placing()> placing) { _placing = std::move(placing); }
    Placing placing() const { return _placing ? _placing() : Placing{}; }

    // The file's reading: the one under way or kept, else a new one. Fails like PdfWorkerPool::submit.
    // `withText`: the caller needs page 1's text (a kept reading whose text was dropped is read again).
    QFuture<PdfWorkerReply> read(const QString& path, bool withText = false);
    // The same for a run, which places the page itself: the kept placement leaves the cache with it.
    QFuture<PdfWorkerReply> take(const QString& path, bool withText = false);
    // Drops what is kept of a file that left the list.
    void forget(const QString& path);

    void setBudgetBytes(qint64 bytes) { _budgetBytes = bytes; }
    // What the kept readings hold in placed pages and texts, for the benchmark and the tests.
    qint64 heldBytes() const { return _heldBytes; }
    qsizetype size() const { return _entries.size(); }

private:
    struct Entry {
        QString stamp; // size and modification time when it was read
        QFuture<PdfWorkerReply> reading;
        quint64 serial = 0; // which reading of the file this is
        bool done = false;
        bool taken = false; // a run has taken the placement: not kept when the reading completes
        qint64 bytes = 0;   // of the kept reply's placement and text
    };

    QFuture<PdfWorkerReply> _read(const QString& path, bool withText, bool take);
    void _finished(const QString& key, const QString& stamp, quint64 serial, QFuture<PdfWorkerReply> done);
    void _keep(const QString& key, const QString& stamp, const PdfWorkerReply& reply);
    void _release(qint64 bytes);
    static QString keyOf(const QString& path);
    static QString stampOf(const QString& path);
    static qint64 heavyBytes(const PdfWorkerReply& reply);
    static void dropHeavy(PdfWorkerReply& reply);

    PdfWorkerPool& _pool;
    qint64 _budgetBytes;
    std::function<Placing()> _placing;
    QHash<QString, Entry> _entries; // by absolute path
    qint64 _heldBytes = 0;
    // A placement was dropped for want of room, and no room was made since.
    bool _full = false;
    quint64 _serial = 0;
};

} // namespace tessavo
