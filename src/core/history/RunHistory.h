#pragma once

#include "history/HistoryRecords.h"
#include "imposition/PdfProcessingService.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <optional>

namespace tessavo {

class HistoryStore;

// What one print run writes to the print history: the run once its batches are built, then each batch
// as soon as its outcome is known, with the files' absolute paths and the identities of the bytes the
// run printed (else those the intake found; a file read by neither is hashed then), one transaction a
// batch, so that a kill between batches loses none that went out.
//
// A write that fails (another program holding the file longer than the busy timeout, a damaged file) is
// tried again a few times; what still cannot be written is kept, in order, and written before the next
// batch's record, so that a lock that ends lets the run record again, the missed batches first. finish()
// tries once more at the end; what is left then is unrecorded(), for the run to name. Nothing here fails.
class RunHistory {
public:
    // Told the error's text once, at the first failure of this run's history.
    using ProblemCallback = std::function<void(const QString& errorText)>;
    using Clock = std::function<QDateTime()>; // empty: the system's clock

    // How a write that fails is tried again: `attempts` tries in all, `pause` between two.
    struct Retry {
        int attempts = 3;
        std::chrono::milliseconds pause{500};
    };

    // `store` must outlive this object, and this object the tasks it starts.
    RunHistory(HistoryStore& store, ProblemCallback onProblem, Clock clock = {});
    RunHistory(HistoryStore& store, ProblemCallback onProblem, Clock clock, Retry retry);

    // The log line for a failure: "打印历史不可用，继续打印但不记录: " + the error's text.
    static QString problemLine(const QString& errorText);
    // "⚠ 批次_2、批次_3 已打印但未记入历史", with "已预览但未记入历史" for previews and "未记入历史" for
    // batches that failed or whose end is unknown, the groups joined by "；". Empty for an empty list.
    static QString unrecordedWarning(const QList<UnrecordedBatch>& batches);

    // `printer`: the printer the run prints to, by name; empty for a preview or when none is known.
    QCoro::Task<> begin(RunMode mode, const QString& printer);
    // A printed or failed batch without a printer of its own (sent to the default) is the run's printer's.
    // Nothing is kept before begin().
    QCoro::Task<> record(InvoiceOutcome outcome, const QString& printer, const QString& batchName,
                         const QList<PdfProcessingService::PlacedFile>& files);
    // The last try for what is still unwritten.
    QCoro::Task<> finish();

    // The batches recorded but not yet written, oldest first.
    QList<UnrecordedBatch> unrecorded() const;
    // Something of this run is not in the history (yet).
    bool isBroken() const { return !_pending.isEmpty() || (_start && !_runId); }

private:
    // Writes the run's start and the kept batches in order, each write tried as `_retry` says.
    QCoro::Task<> flush();
    void fail(const std::exception_ptr& error);
    QDateTime now() const;

    HistoryStore& _store;
    ProblemCallback _onProblem;
    Clock _clock;
    Retry _retry;
    std::optional<RunStart> _start;
    std::optional<qint64> _runId;
    QList<BatchRecord> _pending; // runId is set when written
    QString _printer;
    bool _behind = false; // the last flush left records unwritten
    bool _told = false;
};

} // namespace tessavo
