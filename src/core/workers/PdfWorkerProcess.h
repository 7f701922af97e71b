#pragma once

#include "protocol/PdfWorkerLimits.h"
#include "protocol/PdfWorkerReply.h"
#include "protocol/PdfWorkerRequest.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>

namespace tessavo {

// One PDF worker process and the request it is working on. It starts the process at once and keeps
// the time limit of each request, counted from when the worker is ready for it (its start-up has a limit
// of its own); a worker that overruns either is killed. A worker that is lost (killed,
// crashed, out of memory, never started) stays lost: the pool replaces it.
class PdfWorkerProcess : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const PdfWorkerReply&)>;

    PdfWorkerProcess(const QString& program, const PdfWorkerLimits& limits, QObject* parent = nullptr);
    // Kills the process if it still runs; the request in hand fails.
    ~PdfWorkerProcess() override;

    bool isLost() const { return _lost; }
    // Lost while working on a request (over the time or memory limit, crashed): the file's doing, not
    // a start-up's.
    bool isLostToRequest() const { return _lostToRequest; }
    bool isBusy() const { return bool(_done); }
    // 0 once the process has ended or before it has started.
    qint64 processId() const { return _process.processId(); }

    // Sends one request to an idle worker. `done` is called once, on this thread, with the worker's
    // reply or with a PdfFailure that says why the worker was lost (at once, for a worker already lost).
    void send(const PdfWorkerRequest& request, ReplyHandler done);

private:
    void _readReplies();
    void _onFinished(int exitCode, QProcess::ExitStatus status);
    void _onError(QProcess::ProcessError error);
    void _onTimeout();
    void _startClock();
    // Marks the worker lost, ends its process and fails the request in hand, if any, with `cause`.
    void _lose(PdfCause cause, const QString& detail);
    void _complete(const PdfWorkerReply& reply);

    PdfWorkerLimits _limits;
    QProcess _process;
    QTimer _timer;
    QByteArray _buffer;
    QString _activity;
    ReplyHandler _done;
    bool _ready = false; // the worker has said it is ready
    bool _lost = false;
    bool _lostToRequest = false;
    QString _lostDetail;
    PdfCause _lostCause = PdfCause::WorkerUnavailable;
};

} // namespace tessavo
