#pragma once

#include "protocol/PdfWorkerLimits.h"
#include "protocol/PdfWorkerReply.h"
#include "protocol/PdfWorkerRequest.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

namespace tessavo {

class PdfReadCache;
class PdfWorkerProcess;

// The PDF worker processes of this program, one per core: every PDF a user gives us is opened in one
// of them, under the limits, and never in the program itself. Requests wait in two queues, served in
// order; a worker takes the next interactive request (the preview) before the next batch request (the
// engine). A worker that is lost is replaced for the next request. Lives on the UI thread.
class PdfWorkerPool : public QObject {
    Q_OBJECT
public:
    enum class Priority { Interactive, Batch };

    // workerCount 0: one worker per core. An empty program: defaultProgram().
    explicit PdfWorkerPool(const PdfWorkerLimits& limits = {}, int workerCount = 0,
                           const QString& program = {}, QObject* parent = nullptr);
    // Ends every worker; the requests still waiting fail.
    ~PdfWorkerPool() override;

    const PdfWorkerLimits& limits() const { return _limits; }
    int workerCount() const { return int(_workers.size()); }

    // Starts every worker now rather than at the first request, so that the first answer does not wait
    // for a worker to start.
    void start();

    // Completes on the UI thread with the worker's reply. Fails with PdfError naming request.path (the
    // file cannot be opened, measured or rendered; the worker overran the time limit, ran out of
    // memory or was lost otherwise) or MessageError ("Failed to render PDF page: <path>"). A request
    // whose future is cancelled before a worker takes it is dropped.
    //
    // A file that cost a worker (over a limit, or crashed it) fails every later request at once with
    // the same error, as long as the file keeps its size and modification time: one hostile file costs
    // one time limit, not one per intake, check and run.
    QFuture<PdfWorkerReply> submit(PdfWorkerRequest request, Priority priority = Priority::Batch);

    // The readings of whole files, each shared by the intake, the list's checks and the run.
    PdfReadCache& reads() const { return *_reads; }

    // Requests handed to a worker since the pool was made: what the files cost in readings.
    qint64 requestsSent() const { return _requestsSent; }

    // The process ids of the workers that run now, for diagnostics and the benchmark.
    QList<qint64> processIds() const;

    // The worker beside the running executable, else in the install's private folder relative to it
    // (bin/../libexec/tessavo), else, where there is neither (tests and benchmarks run from the build
    // tree), the one this build made.
    static QString defaultProgram();
    // defaultProgram's search from `executableDir`; `buildProgram` is the last resort, returned even when
    // it is missing, so that the failure names a path.
    static QString findProgram(const QString& executableDir, const QString& buildProgram);

private:
    struct Pending {
        PdfWorkerRequest request;
        std::shared_ptr<QPromise<PdfWorkerReply>> promise;
    };

    void _dispatch();
    bool _takeNext(Pending& next);
    void _finish(const Pending& pending, const PdfWorkerReply& reply);
    // The file a request reads, by its absolute path, size and modification time.
    static QString fileKey(const PdfWorkerRequest& request);
    PdfWorkerProcess* _idleWorker();

    PdfWorkerLimits _limits;
    QString _program;
    std::vector<PdfWorkerProcess*> _workers; // owned as children; null until started or after a loss
    std::deque<Pending> _interactive;
    std::deque<Pending> _batch;
    bool _dispatching = false;
    QHash<QString, PdfWorkerReply> _fileFailures; // by fileKey: the failures that cost a worker
    PdfReadCache* _reads;                         // a child
    qint64 _requestsSent = 0;
};

} // namespace tessavo
