/*
 * Shares a fixed number of worker slots among the waiting PDF requests and answers each through a
 * future. submit() queues a request and calls _dispatch(), which pairs requests with idle workers;
 * each reply settles its promise in _finish() and dispatches again, so the replies themselves keep
 * the queues moving. A failure that cost a worker is stored under the file's key, which submit()
 * looks up before queueing. Queues, slots and stored failures have no lock, so calls must stay on
 * one thread.
 */
#include "workers/PdfWorkerPool.h"

#include "protocol/PdfError.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerLocation.h"
#include "workers/PdfWorkerProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace tessavo {

namespace {

#if defined(Q_OS_WIN)
const QString programName = QStringLiteral("tessavo-pdf-worker.exe");
#else
const QString programName = QStringLiteral("tessavo-pdf-worker");
#endif

} // namespace

// The slots start empty: a process is made by start(), or by _idleWorker() once a request needs
// it. A negative count works like 0.
PdfWorkerPool::PdfWorkerPool(const PdfWorkerLimits& limits, int workerCount, const QString& program,
                             QObject* parent)
    : QObject(parent)
    , _limits(limits)
    , _program(program.isEmpty() ? defaultProgram() : program)
    , _workers(size_t(workerCount > 0 ? workerCount : std::max(1, QThread::idealThreadCount())), nullptr)
    , _reads(new PdfReadCache(*this, PdfReadCache::defaultBudgetBytes, this)) {}

PdfWorkerPool::~PdfWorkerPool() {
    // The requests in hand fail as their workers end; nothing new is sent.
    _dispatching = true;
    // The slot is cleared before the worker is deleted, so code that runs during the deletion
    // finds null there.
    for (PdfWorkerProcess*& worker : _workers)
        delete std::exchange(worker, nullptr);
    for (std::deque<Pending>* queue : {&_interactive, &_batch}) {
        for (const Pending& pending : *queue)
            _finish(pending, PdfWorkerReply::pdfFailure(PdfCause::WorkerUnavailable,
                                                        QStringLiteral("the PDF workers were shut down")));
        queue->clear();
    }
}

QString PdfWorkerPool::defaultProgram() {
    return findProgram(QCoreApplication::applicationDirPath(), PdfWorkerLocation::buildProgram());
}

QString PdfWorkerPool::findProgram(const QString& executableDir, const QString& buildProgram) {
    const QDir dir(executableDir);
    QStringList candidates{dir.filePath(programName)};
    // Relative, so that an install moved as a whole (another prefix, a scratch root) still finds it.
    const QString installDir = PdfWorkerLocation::installDir();
    if (!installDir.isEmpty())
        candidates.append(QDir::cleanPath(dir.filePath(installDir) + QLatin1Char('/') + programName));
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        // A folder of that name, or a file that may not be run, is passed over for the next
        // candidate.
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return buildProgram;
}

// Fills only the empty slots, so a second call starts nothing more.
void PdfWorkerPool::start() {
    for (PdfWorkerProcess*& worker : _workers)
        if (!worker)
            worker = new PdfWorkerProcess(_program, _limits, this);
}

QFuture<PdfWorkerReply> PdfWorkerPool::submit(PdfWorkerRequest request, Priority priority) {
    // Fixed now, so that a relative path keeps its meaning if the program changes folder while the
    // request waits.
    request.directory = QDir::currentPath();
    // Shared because a QPromise cannot be copied, while the reply handler in _dispatch() holds a
    // copy of its Pending.
    auto promise = std::make_shared<QPromise<PdfWorkerReply>>();
    promise->start();
    QFuture<PdfWorkerReply> future = promise->future();
    // While no file has cost a worker, this spares the look at the disk that fileKey() takes.
    if (!_fileFailures.isEmpty()) {
        const auto failed = _fileFailures.constFind(fileKey(request));
        if (failed != _fileFailures.cend()) {
            _finish(Pending{request, std::move(promise)}, *failed);
            return future;
        }
    }
    (priority == Priority::Interactive ? _interactive : _batch)
        .push_back(Pending{request, std::move(promise)});
    _dispatch();
    return future;
}

QList<qint64> PdfWorkerPool::processIds() const {
    QList<qint64> ids;
    for (const PdfWorkerProcess* worker : _workers)
        if (worker && !worker->isLost() && worker->processId() > 0)
            ids.append(worker->processId());
    return ids;
}

// The first free slot, or null while all are busy. Slots are tried in order, so a further process
// is made only when those before it are busy.
PdfWorkerProcess* PdfWorkerPool::_idleWorker() {
    for (PdfWorkerProcess*& worker : _workers) {
        if (worker && worker->isLost() && !worker->isBusy()) {
            // Not deleted at once: this can run inside that worker's own reply handler, through
            // _dispatch().
            worker->deleteLater();
            worker = nullptr;
        }
        if (!worker)
            worker = new PdfWorkerProcess(_program, _limits, this);
        if (!worker->isBusy())
            return worker;
    }
    return nullptr;
}

// Gives false when nothing is left to send, which also happens when all that waited was cancelled.
bool PdfWorkerPool::_takeNext(Pending& next) {
    for (std::deque<Pending>* queue : {&_interactive, &_batch}) {
        while (!queue->empty()) {
            next = std::move(queue->front());
            queue->pop_front();
            if (!next.promise->isCanceled())
                return true;
            next.promise->finish();
        }
    }
    return false;
}

void PdfWorkerPool::_dispatch() {
    // A reply handler may submit again; the loop below picks that request up.
    if (_dispatching)
        return;
    _dispatching = true;
    while (!_interactive.empty() || !_batch.empty()) {
        // The worker is found before a request is taken, since a request taken from its queue is
        // not put back.
        PdfWorkerProcess* worker = _idleWorker();
        Pending next;
        if (!worker || !_takeNext(next))
            break;
        ++_requestsSent;
        worker->send(next.request, [this, next, worker](const PdfWorkerReply& reply) {
            // Stored before the promise is settled, so that a caller who submits the same file
            // again on hearing of the failure already meets it.
            if (worker->isLostToRequest())
                _fileFailures.insert(fileKey(next.request), reply);
            _finish(next, reply);
            _dispatch();
        });
    }
    _dispatching = false;
}

QString PdfWorkerPool::fileKey(const PdfWorkerRequest& request) {
    const QFileInfo file(QDir(request.directory).absoluteFilePath(request.path));
    // The line breaks keep the numbers apart: size 12 with time 3 cannot read like size 1 with
    // time 23.
    return file.absoluteFilePath() + QLatin1Char('\n') + QString::number(file.size()) + QLatin1Char('\n') +
           QString::number(file.lastModified().toMSecsSinceEpoch());
}

// A failed reply throws before addResult(), so the future holds either a result or an exception.
// finish() follows in both cases, or the caller would go on waiting.
void PdfWorkerPool::_finish(const Pending& pending, const PdfWorkerReply& reply) {
    try {
        reply.throwIfFailed(pending.request.path);
        pending.promise->addResult(reply);
    } catch (...) {
        pending.promise->setException(std::current_exception());
    }
    pending.promise->finish();
}

} // namespace tessavo
