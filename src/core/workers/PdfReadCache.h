#pragma once

#include "protocol/PdfWorkerReply.h"
#include "protocol/PdfWorkerRequest.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace tessavo {

class PdfWorkerPool;

// One worker reading of each file, shared by the intake (its invoice number), the list's checks (its
// pages) and the run (its page 1 as the sheets place it), as long as the file keeps its size and
// modification time. Every reading places page 1 as the current sheet options would, so that a run
// straight after the intake asks the workers for nothing more.
//
// Memory is bounded whatever the number of files. A placed page holds room from the moment it is asked
// for until the run has written the batch it went on (written()): the kept pages wait for the run, the
// taken ones are on the sheets being made. Once the room (pages, tied to the run's batches by roomFor)
// is taken, readings leave page 1 unplaced, so that no page is read only to be thrown away and read
// again; the run asks for those pages itself as it reaches them. The bytes of the kept pages and texts
// are held within `budgetBytes` besides: beyond it only the light part (pages, hash) is kept, and while
// there is no room, readings are not asked to render page 1 at all, since a render would be dropped on
// arrival. What stays of a file for the whole run is a small record: its stamp, its page sizes, hash
// and fields. Lives on the pool's thread.
class PdfReadCache : public QObject {
    Q_OBJECT
public:
    struct Placing {
        PdfWorkerRequest::Placement place = PdfWorkerRequest::Placement::Render;
        bool multiPage = false; // files of several pages are placed too (each page an invoice)
    };
    static constexpr qint64 defaultBudgetBytes = qint64(64) << 20;
    static constexpr qint64 unlimitedPages = std::numeric_limits<qint64>::max();

    explicit PdfReadCache(PdfWorkerPool& pool, qint64 budgetBytes = defaultBudgetBytes,
                          QObject* parent = nullptr);

    // How readings place page 1 from now on; unset: rendered, single-page files only.
    void setPlacing(std::function<Placing()> placing) { _placing = std::move(placing); }
    Placing placing() const { return _placing ? _placing() : Placing{}; }

    // The file's reading: the one under way or kept, else a new one. Fails like PdfWorkerPool::submit.
    // `withText`: the caller needs page 1's text (a kept reading whose text was dropped is read again).
    QFuture<PdfWorkerReply> read(const QString& path, bool withText = false);
    // The same for a run, which places the page itself: the kept placement leaves the cache with it, and
    // its room is held until written().
    QFuture<PdfWorkerReply> take(const QString& path, bool withText = false);
    // The run has written the batch that the file's page went on (or left the file out): its room is
    // free for the pages ahead. Nothing for a file that no run took.
    void written(const QString& path);
    // Drops what is kept of a file that left the list.
    void forget(const QString& path);

    void setBudgetBytes(qint64 bytes) { _budgetBytes = bytes; }
    // Pages placed ahead of the sheet writer, kept or on sheets not yet written; unlimitedPages: as many
    // as the bytes' budget holds.
    void setPageRoom(qint64 pages) { _pageRoom = pages; }
    // The room for runs in batches of `batchPageLimit` sheets: the batch being made and a few ahead, two
    // invoices a sheet.
    static qint64 roomFor(qint64 batchPageLimit);
    static constexpr qint64 batchesAhead = 8;

    // What the readings hold in placed pages and texts, kept or taken and not yet written, for the
    // benchmark and the tests.
    qint64 heldBytes() const { return _heldBytes; }
    qint64 heldPages() const { return _heldPages; }
    qsizetype size() const { return _entries.size(); }

private:
    struct Entry {
        qint64 size = -1;     // the file's size and
        qint64 modified = -1; // modification time when it was read
        std::optional<QFuture<PdfWorkerReply>> reading; // while under way, and only then
        // Once read, one of the two: the whole reply while its placement or text is held, else the
        // rest of it packed (packLight), all a later asker needs of a file, kept for the whole run.
        std::shared_ptr<const PdfWorkerReply> whole;
        QByteArray light;
        std::exception_ptr failure; // once failed
        quint64 serial = 0;         // which reading of the file this is
        qint64 bytes = 0;           // of the placement and text it holds room for
        bool taken = false;     // a run has taken the placement: not kept when the reading completes
        bool holdsRoom = false; // its page counts against the room until released

        PdfWorkerReply kept() const;
    };

    QFuture<PdfWorkerReply> _read(const QString& path, bool withText, bool take);
    void _finished(const QString& key, quint64 serial, QFuture<PdfWorkerReply> done);
    void _keep(Entry& entry, const PdfWorkerReply& reply);
    void _release(Entry& entry);
    static QString keyOf(const QString& path);
    static std::pair<qint64, qint64> stampOf(const QString& path);
    static qint64 heavyBytes(const PdfWorkerReply& reply);

    PdfWorkerPool& _pool;
    qint64 _budgetBytes;
    qint64 _pageRoom = unlimitedPages;
    std::function<Placing()> _placing;
    QHash<QString, Entry> _entries; // by absolute path
    qint64 _heldBytes = 0;
    qint64 _heldPages = 0;
    // A placement was dropped for want of room, and no room was made since.
    bool _full = false;
    quint64 _serial = 0;
};

} // namespace tessavo
