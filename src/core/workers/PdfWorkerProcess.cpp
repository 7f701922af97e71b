/*
 * Drives one worker process over a pipe and guarantees each request an answer. Requests go out in
 * send(); replies gather in _buffer until _readReplies() has a whole message. The first message
 * only marks the worker ready, and later ones each answer the request held in _done. Timeouts,
 * process exits, start failures and unreadable messages all end in _lose(), which records the
 * first cause and fails the request in hand. One request at a time: _done is set while one is
 * pending.
 */
#include "workers/PdfWorkerProcess.h"

#include "protocol/PdfWorkerCodec.h"

#include <QProcessEnvironment>

namespace tessavo {

PdfWorkerProcess::PdfWorkerProcess(const QString& program, const PdfWorkerLimits& limits, QObject* parent)
    : QObject(parent)
    , _limits(limits) {
    // Its error output is the parent's: PDFium's and the sanitizer's reports end up where ours do.
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#if defined(TESSAVO_ADDRESS_SANITIZER)
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Appended after a colon, so options already set in the environment stay in force. The shift
    // turns bytes into megabytes: 2147483648 becomes 2048.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       options + (options.isEmpty() ? QString() : QStringLiteral(":")) +
                           QStringLiteral("hard_rss_limit_mb=%1").arg(limits.memoryLimitBytes >> 20));
    _process.setProcessEnvironment(environment);
#endif
    _timer.setSingleShot(true);
    // Never before the limit: a coarse timer may fire up to 5 % early.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &PdfWorkerProcess::_onTimeout);
    connect(&_process, &QProcess::readyReadStandardOutput, this, &PdfWorkerProcess::_readReplies);
    connect(&_process, &QProcess::finished, this, &PdfWorkerProcess::_onFinished);
    connect(&_process, &QProcess::errorOccurred, this, &PdfWorkerProcess::_onError);
    // Started last, so that signals from the start find their handlers connected.
    _process.start(program, {QStringLiteral("--memory-limit"), QString::number(limits.memoryLimitBytes),
                             QStringLiteral("--max-file-size"), QString::number(limits.maxFileBytes)});
}

PdfWorkerProcess::~PdfWorkerProcess() {
    // Disconnected first, so that the kill below cannot call back into an object being destroyed.
    _process.disconnect(this);
    const bool running = _process.state() != QProcess::NotRunning;
    _lose(PdfCause::WorkerUnavailable, QStringLiteral("the PDF workers were shut down"));
    // A worker lost earlier may still be ending, so the wait depends on the state of the process
    // and not on _lost.
    if (running)
        _process.waitForFinished();
}

void PdfWorkerProcess::send(const PdfWorkerRequest& request, ReplyHandler done) {
    Q_ASSERT(!_done);
    _done = std::move(done);
    // The handler then runs before send() returns, so callers must be ready for that.
    if (_lost) {
        _complete(PdfWorkerReply::pdfFailure(_lostCause, _lostDetail));
        return;
    }
    _activity = request.activity();
    _startClock();
    // Before the worker is ready, the pipe keeps the request for it.
    _process.write(PdfWorkerCodec::encode(request));
}

void PdfWorkerProcess::_readReplies() {
    _buffer.append(_process.readAllStandardOutput());
    // One read may bring part of a message or several, so whole messages are taken until too
    // little is left.
    while (!_lost && _buffer.size() >= PdfWorkerCodec::headerSize) {
        const qint64 size = PdfWorkerCodec::payloadSize(_buffer.left(PdfWorkerCodec::headerSize));
        // Once ready, the worker speaks only when asked: a message with no request pending counts
        // as unreadable too.
        if (size < 0 || (_ready && !_done)) {
            _lose(PdfCause::WorkerCrash, QStringLiteral("the PDF worker sent a message that cannot be read"));
            return;
        }
        if (_buffer.size() < PdfWorkerCodec::headerSize + size) {
            _buffer.reserve(PdfWorkerCodec::headerSize + size);
            return;
        }
        const std::optional<PdfWorkerReply> reply =
            PdfWorkerCodec::decodeReply(_buffer.mid(PdfWorkerCodec::headerSize, size));
        // Removed before the reply is handed on, so the buffer already starts at the next message
        // when the handler runs.
        _buffer.remove(0, PdfWorkerCodec::headerSize + size);
        if (!reply) {
            _lose(PdfCause::WorkerCrash, QStringLiteral("the PDF worker sent a message that cannot be read"));
            return;
        }
        if (!_ready) {
            _ready = true;
            // A request sent during start-up was running against the start limit; from here it
            // gets its full time limit.
            if (_done)
                _startClock();
            continue;
        }
        _complete(*reply);
    }
}

// After a kill by _lose() this arrives as well, but the cause recorded first stands.
void PdfWorkerProcess::_onFinished(int exitCode, QProcess::ExitStatus status) {
    if (status == QProcess::NormalExit && exitCode == PdfWorkerCodec::outOfMemoryExitCode)
        _lose(PdfCause::MemoryLimit,
              QStringLiteral("the PDF engine used more than %1 of memory").arg(_limits.memoryLimitText()));
#if !defined(Q_OS_WIN)
    else if (status == QProcess::CrashExit)
        _lose(PdfCause::WorkerCrash,
              QStringLiteral("the PDF worker stopped unexpectedly (signal %1)").arg(exitCode));
#endif
    else
        _lose(PdfCause::WorkerCrash,
              QStringLiteral("the PDF worker stopped unexpectedly (exit code %1)").arg(exitCode));
}

// A process that failed to start never emits finished(), so this is the only notice of it.
void PdfWorkerProcess::_onError(QProcess::ProcessError error) {
    // A crash is reported by finished(), with its signal.
    if (error == QProcess::FailedToStart)
        _lose(PdfCause::WorkerUnavailable,
              QStringLiteral("the PDF worker could not be started (%1)").arg(_process.errorString()));
}

// Starting a running timer restarts it. The start limit thus counts from send(), not from the
// launch: an idle worker has no clock.
void PdfWorkerProcess::_startClock() {
    _timer.start(_ready ? _limits.timeLimit : _limits.startLimit);
}

void PdfWorkerProcess::_onTimeout() {
    if (_ready)
        _lose(PdfCause::TimeLimit,
              QStringLiteral("%1 took longer than %2").arg(_activity, _limits.timeLimitText()));
    else
        _lose(PdfCause::WorkerUnavailable,
              QStringLiteral("the PDF worker did not start within %1").arg(_limits.startLimitText()));
}

void PdfWorkerProcess::_lose(PdfCause cause, const QString& detail) {
    if (_lost)
        return;
    // Set before the kill and the handler, so that a nested call returns at once and a new send()
    // gets the failure.
    _lost = true;
    // Read before _complete() empties _done.
    _lostToRequest = _ready && _done;
    _lostCause = cause;
    _lostDetail = detail;
    _timer.stop();
    if (_process.state() != QProcess::NotRunning)
        _process.kill();
    if (_done)
        _complete(PdfWorkerReply::pdfFailure(cause, detail));
}

void PdfWorkerProcess::_complete(const PdfWorkerReply& reply) {
    _timer.stop();
    // The handler may send the next request at once.
    const ReplyHandler done = std::exchange(_done, nullptr);
    done(reply);
}

} // namespace tessavo
