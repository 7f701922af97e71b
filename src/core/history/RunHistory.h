#pragma once

#include "engine/PdfProcessingService.h"
#include "history/HistoryRecords.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

namespace tessavo {

class HistoryStore;

// What one print run writes to the print history: the run once its batches are built, then each batch
// as soon as its outcome is known, with the files' absolute paths and the identities of the bytes the
// run printed (else those the intake found; a file read by neither is hashed then), one transaction a batch,
// so that a kill between batches loses none that went out. A failure of the history is reported once, and the
// rest of the run prints without history: nothing here fails.
class RunHistory {
public:
    // Told the error's text once, at the first failure of this run's history.
    using ProblemCallback = std::function<void(const QString& errorText)>;
    using Clock = std::function<QDateTime()>; // empty: the system's clock

    // `store` must outlive this object, and this object the tasks it starts.
    RunHistory(HistoryStore& store, ProblemCallback onProblem, Clock clock = {});

    // The log line for a failure: "打印历史不可用，继续打印但不记录: " + the error's text.
    static QString problemLine(const QString& errorText);

    // `printer`: the printer the run prints to, by name; empty for a preview or when none is known.
    QCoro::Task<> begin(RunMode mode, const QString& printer);
    // A printed or failed batch without a printer of its own (sent to the default) is the run's printer's.
    // Nothing is written before begin() or after a failure.
    QCoro::Task<> record(InvoiceOutcome outcome, const QString& printer, const QString& batchName,
                         const QList<PdfProcessingService::PlacedFile>& files);

    bool isBroken() const { return _broken; }

private:
    void fail(const std::exception_ptr& error);
    QDateTime now() const;

    HistoryStore& _store;
    ProblemCallback _onProblem;
    Clock _clock;
    std::optional<qint64> _runId;
    QString _printer;
    bool _broken = false;
};

} // namespace tessavo
