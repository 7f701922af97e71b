#pragma once

#include "printing/PrintService.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>

namespace tessavo {

// Prints through CUPS (libcups): Linux, macOS. The server is the one libcups finds by itself (CUPS_SERVER,
// then client.conf, then the local scheduler).
//
// Submission: the named printer, or with none named the default destination as `lp` finds it (LPDEST or
// PRINTER, the user's lpoptions, then the server's default). The document goes unchanged as
// application/pdf, named request.jobName, with media=iso_a4_210x297mm. The request's margins are not sent:
// the document is finished and is printed as it is. Fails with MessageError when there is no default
// printer, the printer does not exist, the server cannot be reached or the queue refuses the job.
//
// Following the job, on a thread of this service, every pollInterval. The wait ends:
// - completed: the job reached "completed";
// - not completed: the job was cancelled or aborted; the reason is the job's last printer message, or
//   its state reasons;
// - not completed, the job cancelled by us: the queue is stopped while the job is not finished (paused by
//   an administrator, or stopped by its backend after a failure); the reason is the printer's state
//   message. Left in place, the job would print whenever someone resumes the queue, after the user was
//   told it failed and had perhaps printed it again;
// - not completed, the job cancelled by us: nothing that shows movement has changed for stallLimit: the
//   job's state, its pages and sheets done, the printer's state (idle, processing) and the number of jobs
//   in its queue. A long queue that moves keeps the wait going; a printer that is offline while its
//   backend retries, or a backend that hangs, ends it. Printer messages and state reasons are not counted
//   as movement, since backends that retry repeat them forever;
// - not completed, the job cancelled by us: the job is held (job-hold-until, or held for
//   authentication). Released later, it would print after the user was told it failed.
// A failure to query the job's state on the way is not a verdict about the job: the wait keeps polling,
// and the stall rule bounds it.
// "Cancelled by us" holds only when the server took the cancel. When it did not answer (it is down), the
// outcome is unknown (PrintOutcome::unknown, with the job's id): the job stays in the server's spool and
// may print when the server is back, so the cancel is sent again every pollInterval until the server
// answers, for at most cancelRetryLimit and no longer than the service lives. When it refused because the
// job had ended meanwhile, that end is the outcome; refused for another reason, the outcome is unknown
// and the cancel is not retried. A job the server no longer knows is unknown too.
//
// Printers: the server's destinations (cupsGetDests2), the default marked as `lp` finds it; a user's
// saved instances (queue/instance) are not listed. Printer problems: missing, stopped (printer-state), or
// not accepting jobs (printer-is-accepting-jobs), with the printer's state message or else its state
// reasons as the cause.
class CupsPrintService : public PrintService {
public:
    struct Limits {
        std::chrono::milliseconds pollInterval{200};
        std::chrono::milliseconds stallLimit{std::chrono::minutes(5)};
        std::chrono::milliseconds cancelRetryLimit{std::chrono::hours(1)};
    };

    CupsPrintService();
    explicit CupsPrintService(Limits limits);
    // Waits for the jobs being followed; each ends at once with a MessageError and stays in its queue.
    // Cancels still being retried are given up.
    ~CupsPrintService() override;
    CupsPrintService(const CupsPrintService&) = delete;
    CupsPrintService& operator=(const CupsPrintService&) = delete;

    QFuture<PrintOutcome> printPdf(const QByteArray& document, const PrintRequest& request) override;
    QFuture<QList<SystemPrinter>> printers() override;
    QFuture<QString> printerProblem(const QString& printer) override;
    // The margins of the destination's A4 media (cupsGetDestMediaByName), none when it lists no A4.
    QFuture<Margins> printableMargins(const QString& printer) override;

private:
    Limits _limits;
    std::shared_ptr<std::atomic<bool>> _stopping;
    QThreadPool _pool; // one thread per job being followed; not the shared pool the engine renders on
    QThreadPool _cancels; // cancels sent again while the server does not answer, apart from the jobs
};

} // namespace tessavo
