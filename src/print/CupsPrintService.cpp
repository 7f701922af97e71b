#include "CupsPrintService.h"

#include "errors/MessageError.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QtConcurrent>

#include <cups/cups.h>

#include <algorithm>
#include <optional>

namespace tessavo {

namespace {

QString lastCupsError() {
    return QString::fromUtf8(cupsLastErrorString());
}

bool requestFailed() {
    return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
}

// One connection to the server, for one job: libcups keeps a connection per thread otherwise, and the
// threads of the pool outlive the job.
class Connection {
public:
    Connection()
        : _http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                             nullptr)) {
        if (!_http)
            throw MessageError(QStringLiteral("Cannot reach the print server %1: %2")
                                   .arg(QString::fromUtf8(cupsServer()), lastCupsError()));
    }
    ~Connection() { httpClose(_http); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* get() const { return _http; }

private:
    http_t* _http;
};

// Responses of cupsDoRequest are ours to free.
class Response {
public:
    explicit Response(ipp_t* response)
        : _response(response) {}
    ~Response() { ippDelete(_response); }
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    QString text(const char* name) const {
        ipp_attribute_t* attribute = ippFindAttribute(_response, name, IPP_TAG_ZERO);
        return attribute ? QString::fromUtf8(ippGetString(attribute, 0, nullptr)) : QString();
    }
    QStringList keywords(const char* name) const {
        QStringList values;
        if (ipp_attribute_t* attribute = ippFindAttribute(_response, name, IPP_TAG_ZERO)) {
            for (int i = 0; i < ippGetCount(attribute); ++i)
                values.append(QString::fromUtf8(ippGetString(attribute, i, nullptr)));
        }
        return values;
    }
    int integer(const char* name, int fallback = -1) const {
        ipp_attribute_t* attribute = ippFindAttribute(_response, name, IPP_TAG_ZERO);
        return attribute ? ippGetInteger(attribute, 0) : fallback;
    }
    bool boolean(const char* name, bool fallback) const {
        ipp_attribute_t* attribute = ippFindAttribute(_response, name, IPP_TAG_BOOLEAN);
        return attribute ? ippGetBoolean(attribute, 0) != 0 : fallback;
    }

private:
    ipp_t* _response;
};

QByteArray printerUri(const QByteArray& printerName) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", printerName.constData());
    return uri;
}

QString findDestination(http_t* http, const QString& wanted) {
    const QByteArray wantedName = wanted.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(http, wanted.isEmpty() ? nullptr : wantedName.constData(), nullptr);
    if (!dest) {
        if (wanted.isEmpty())
            throw MessageError(QStringLiteral("There is no default printer"));
        throw MessageError(QStringLiteral("The printer %1 does not exist").arg(wanted));
    }
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
}

int submit(http_t* http, const QString& printer, const QByteArray& document, const QString& jobName) {
    const QByteArray printerName = printer.toUtf8();
    const QByteArray title = jobName.toUtf8();
    cups_option_t* options = nullptr;
    const int optionCount = cupsAddOption("media", "iso_a4_210x297mm", 0, &options);
    const int jobId = cupsCreateJob(http, printerName.constData(), title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (jobId <= 0)
        throw MessageError(
            QStringLiteral("The printer %1 did not accept the job: %2").arg(printer, lastCupsError()));

    http_status_t status =
        cupsStartDocument(http, printerName.constData(), jobId, title.constData(), CUPS_FORMAT_PDF, 1);
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype offset = 0; status == HTTP_STATUS_CONTINUE && offset < document.size(); offset += chunk) {
        status = cupsWriteRequestData(http, document.constData() + offset,
                                      size_t(qMin(chunk, document.size() - offset)));
    }
    if (status != HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(http, printerName.constData()) != IPP_STATUS_OK) {
        // An empty job must not linger in the queue.
        const QString error = lastCupsError();
        cupsCancelJob2(http, printerName.constData(), jobId, 0);
        throw MessageError(
            QStringLiteral("The job could not be sent to the printer %1: %2").arg(printer, error));
    }
    return jobId;
}

struct JobState {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    QStringList reasons;
    QString printerMessage;
    int impressions = -1;
    int sheets = -1;
};

struct PrinterState {
    ipp_pstate_t state = IPP_PSTATE_IDLE;
    QString message;
    QStringList reasons;
    int queuedJobs = -1;
};

// What counts as movement for the stall rule (see the header).
struct Movement {
    int jobState = -1;
    int impressions = -1;
    int sheets = -1;
    int printerState = -1;
    int queuedJobs = -1;
    bool operator==(const Movement&) const = default;
};

QString jobStateName(ipp_jstate_t state) {
    return QString::fromUtf8(ippEnumString("job-state", state));
}

QString printerStateName(ipp_pstate_t state) {
    return QString::fromUtf8(ippEnumString("printer-state", state));
}

// In short steps, so that closing the service does not wait for a whole interval.
void pauseFor(std::chrono::milliseconds interval, const std::atomic<bool>& stopping) {
    constexpr qint64 step = 50;
    for (qint64 waited = 0; waited < interval.count() && !stopping.load(); waited += step)
        QThread::msleep(std::min(step, interval.count() - waited));
}

// libcups's answer when it could not talk to the server at all, as against the server's own refusal.
bool serverUnreachable(ipp_status_t status) {
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
}

// A cancel that did not reach the server, sent again every pollInterval on a connection of its own until
// the server answers (whatever it says: the job may have ended meanwhile), the service closes, or
// cancelRetryLimit has passed. Left undone, the job would print once the server is back, after the user
// was told its end is unknown.
void retryCancel(const QByteArray& printerName, int jobId, const CupsPrintService::Limits& limits,
                 const std::atomic<bool>& stopping) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!stopping.load() && elapsed.elapsed() < limits.cancelRetryLimit.count()) {
        pauseFor(limits.pollInterval, stopping);
        if (stopping.load())
            return;
        try {
            const Connection connection;
            if (!serverUnreachable(cupsCancelJob2(connection.get(), printerName.constData(), jobId, 0)))
                return;
        } catch (const MessageError&) {
            // Not there yet.
        }
    }
}

// Follows one submitted job on the worker's own connection.
class JobFollower {
public:
    JobFollower(http_t* http, QString printer, int jobId, const CupsPrintService::Limits& limits,
                const std::atomic<bool>& stopping)
        : _http(http)
        , _printer(std::move(printer))
        , _printerName(_printer.toUtf8())
        , _jobId(jobId)
        , _printerUri(printerUri(_printerName))
        , _limits(limits)
        , _stopping(stopping) {}

    // The cancel of the job did not reach the server: it is to be sent again (retryCancel).
    bool cancelPending() const { return _cancelPending; }

    PrintOutcome follow() {
        QElapsedTimer sinceMovement;
        sinceMovement.start();
        std::optional<Movement> last;
        JobState job;
        PrinterState printer;
        for (;;) {
            if (_stopping.load())
                throw MessageError(QStringLiteral("The print service closed while job %1 on %2 was waiting; "
                                                  "the job stays in the queue")
                                       .arg(_jobId)
                                       .arg(_printer));
            bool jobKnown = false;
            bool jobGone = false;
            if (std::optional<JobState> polled = queryJob(&jobGone)) {
                job = *polled;
                jobKnown = true;
            }
            if (jobGone)
                return {false,
                        QStringLiteral("The print server no longer knows job %1 on %2, so whether it "
                                       "printed is unknown")
                            .arg(_jobId)
                            .arg(_printer),
                        true, _jobId};
            const std::optional<PrinterState> polledPrinter = queryPrinter();
            if (polledPrinter)
                printer = *polledPrinter;

            if (jobKnown) {
                switch (job.state) {
                case IPP_JSTATE_COMPLETED:
                    return {true, {}, false, _jobId};
                case IPP_JSTATE_CANCELED:
                    return {false, describeEnd(job, QStringLiteral("was cancelled")), false, _jobId};
                case IPP_JSTATE_ABORTED:
                    return {false, describeEnd(job, QStringLiteral("was aborted")), false, _jobId};
                case IPP_JSTATE_HELD: {
                    // Reported as not printed, so it must not print later when someone releases it.
                    const QString held = QStringLiteral("Job %1 on %2 was held (%3)")
                                             .arg(_jobId)
                                             .arg(_printer, job.reasons.join(QStringLiteral(", ")));
                    if (const std::optional<PrintOutcome> end = cancel(held))
                        return *end;
                    return {false, held + QStringLiteral("; it was cancelled so that it cannot print later")};
                }
                default:
                    break;
                }
                if (polledPrinter && printer.state == IPP_PSTATE_STOPPED) {
                    const QString why = !printer.message.isEmpty()
                                            ? printer.message
                                            : printer.reasons.join(QStringLiteral(", "));
                    const QString stopped =
                        QStringLiteral("The printer %1 is stopped: %2").arg(_printer, why);
                    if (const std::optional<PrintOutcome> end = cancel(stopped))
                        return *end;
                    return {false, stopped + QStringLiteral("; job %1 was cancelled").arg(_jobId)};
                }
            }

            const Movement now{jobKnown ? int(job.state) : -1, job.impressions, job.sheets,
                               polledPrinter ? int(printer.state) : -1, printer.queuedJobs};
            if (!last || now != *last) {
                last = now;
                sinceMovement.restart();
            } else if (sinceMovement.elapsed() >= _limits.stallLimit.count()) {
                QString reason = QStringLiteral("Job %1 on %2 did not move for %3 s (job %4, printer %5")
                                     .arg(_jobId)
                                     .arg(_printer)
                                     .arg(_limits.stallLimit.count() / 1000.0)
                                     .arg(jobStateName(job.state), printerStateName(printer.state));
                if (!printer.message.isEmpty())
                    reason += QStringLiteral(": ") + printer.message;
                reason += QLatin1Char(')');
                if (const std::optional<PrintOutcome> end = cancel(reason))
                    return *end;
                return {false, reason + QStringLiteral("; it was cancelled")};
            }
            pause();
        }
    }

private:
    QString describeEnd(const JobState& job, const QString& how) const {
        QString reason = QStringLiteral("Job %1 on %2 %3").arg(_jobId).arg(_printer, how);
        if (!job.printerMessage.isEmpty())
            reason += QStringLiteral(": ") + job.printerMessage;
        else if (!job.reasons.isEmpty())
            reason += QStringLiteral(" (") + job.reasons.join(QStringLiteral(", ")) + QStringLiteral(")");
        return reason;
    }

    ipp_t* newRequest(ipp_op_t operation) const {
        ipp_t* request = ippNewRequest(operation);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     _printerUri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        return request;
    }

    // Empty when the server could not answer this time; `gone` when it answered that the job is unknown.
    std::optional<JobState> queryJob(bool* gone) const {
        static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                             "job-impressions-completed", "job-media-sheets-completed"};
        ipp_t* request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", _jobId);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(wanted)), nullptr, wanted);
        const Response response(cupsDoRequest(_http, request, "/"));
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            *gone = true;
            return std::nullopt;
        }
        if (requestFailed())
            return std::nullopt;
        const int state = response.integer("job-state");
        if (state < 0)
            return std::nullopt;
        JobState job;
        job.state = ipp_jstate_t(state);
        job.reasons = response.keywords("job-state-reasons");
        job.printerMessage = response.text("job-printer-state-message");
        job.impressions = response.integer("job-impressions-completed");
        job.sheets = response.integer("job-media-sheets-completed");
        return job;
    }

    std::optional<PrinterState> queryPrinter() const {
        static const char* const wanted[] = {"printer-state", "printer-state-message",
                                             "printer-state-reasons", "queued-job-count"};
        ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(wanted)), nullptr, wanted);
        const Response response(cupsDoRequest(_http, request, "/"));
        if (requestFailed())
            return std::nullopt;
        const int state = response.integer("printer-state");
        if (state < 0)
            return std::nullopt;
        PrinterState printer;
        printer.state = ipp_pstate_t(state);
        printer.message = response.text("printer-state-message");
        printer.reasons = response.keywords("printer-state-reasons");
        printer.queuedJobs = response.integer("queued-job-count");
        return printer;
    }

    // Cancels the job; empty when the server took the cancel. Otherwise the outcome to report instead of
    // "cancelled", `what` saying why the cancel was wanted: the job's own end when the server refused
    // because the job had just ended, else unknown, and when the server did not answer at all, the
    // cancel is left to retryCancel (cancelPending()).
    std::optional<PrintOutcome> cancel(const QString& what) {
        const ipp_status_t status = cupsCancelJob2(_http, _printerName.constData(), _jobId, 0);
        if (status == IPP_STATUS_OK)
            return std::nullopt;
        const QString error = lastCupsError();
        QString why =
            QStringLiteral("; the print server refused the cancel (%1), so the job may still print");
        if (serverUnreachable(status)) {
            _cancelPending = true;
            why = QStringLiteral(
                "; the cancel did not reach the print server (%1), so the job may still print");
        } else {
            bool gone = false;
            if (const std::optional<JobState> job = queryJob(&gone)) {
                switch (job->state) {
                case IPP_JSTATE_COMPLETED:
                    return PrintOutcome{true, {}, false, _jobId};
                case IPP_JSTATE_CANCELED:
                    return PrintOutcome{false, describeEnd(*job, QStringLiteral("was cancelled")), false,
                                        _jobId};
                case IPP_JSTATE_ABORTED:
                    return PrintOutcome{false, describeEnd(*job, QStringLiteral("was aborted")), false,
                                        _jobId};
                default:
                    break;
                }
            }
        }
        return PrintOutcome{false, what + why.arg(error), true, _jobId};
    }

    void pause() const { pauseFor(_limits.pollInterval, _stopping); }

    http_t* _http;
    const QString _printer;
    const QByteArray _printerName;
    const int _jobId;
    const QByteArray _printerUri;
    const CupsPrintService::Limits _limits;
    const std::atomic<bool>& _stopping;
    bool _cancelPending = false;
};

QList<SystemPrinter> listPrinters() {
    const Connection connection;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(connection.get(), &dests);
    // A server without printers answers "not found".
    if (count == 0 && requestFailed() && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        throw MessageError(QStringLiteral("Cannot list the printers of the print server %1: %2")
                               .arg(QString::fromUtf8(cupsServer()), lastCupsError()));
    QList<SystemPrinter> printers;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& dest = dests[i];
        // Instances are one user's saved option sets for a queue, not printers of their own.
        if (dest.instance)
            continue;
        printers.append({QString::fromUtf8(dest.name),
                         QString::fromUtf8(cupsGetOption("printer-info", dest.num_options, dest.options)),
                         dest.is_default != 0});
    }
    cupsFreeDests(count, dests);
    std::sort(printers.begin(), printers.end(),
              [](const SystemPrinter& a, const SystemPrinter& b) { return a.name < b.name; });
    return printers;
}

QString checkPrinter(const QString& wanted) {
    try {
        const Connection connection;
        const QString printer = findDestination(connection.get(), wanted);
        const QByteArray uri = printerUri(printer.toUtf8());
        static const char* const attributes[] = {"printer-state", "printer-state-message",
                                                 "printer-state-reasons", "printer-is-accepting-jobs"};
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(attributes)), nullptr, attributes);
        const Response response(cupsDoRequest(connection.get(), request, "/"));
        if (requestFailed())
            return QStringLiteral("Cannot ask the print server about the printer %1: %2")
                .arg(printer, lastCupsError());
        QString why = response.text("printer-state-message");
        if (why.isEmpty())
            why = response.keywords("printer-state-reasons").join(QStringLiteral(", "));
        if (response.integer("printer-state") == IPP_PSTATE_STOPPED)
            return QStringLiteral("The printer %1 is stopped: %2").arg(printer, why);
        if (!response.boolean("printer-is-accepting-jobs", true))
            return QStringLiteral("The printer %1 does not accept jobs: %2").arg(printer, why);
        return {};
    } catch (const MessageError& error) {
        return error.message();
    }
}

Margins readMargins(const QString& wanted) {
    const Connection connection;
    const QByteArray name = findDestination(connection.get(), wanted).toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(connection.get(), name.constData(), nullptr);
    if (!dest)
        throw MessageError(QStringLiteral("The printer %1 does not exist").arg(QString::fromUtf8(name)));
    Margins margins;
    if (cups_dinfo_t* info = cupsCopyDestInfo(connection.get(), dest)) {
        cups_size_t size{};
        if (cupsGetDestMediaByName(connection.get(), dest, info, "iso_a4_210x297mm", CUPS_MEDIA_FLAGS_DEFAULT,
                                   &size)) {
            // IPP gives hundredths of a millimetre.
            constexpr double points = 72 / 2540.0;
            margins =
                Margins{size.left * points, size.top * points, size.right * points, size.bottom * points};
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return margins;
}

} // namespace

CupsPrintService::CupsPrintService()
    : CupsPrintService(Limits()) {}

CupsPrintService::CupsPrintService(Limits limits)
    : _limits(limits)
    , _stopping(std::make_shared<std::atomic<bool>>(false)) {
    _pool.setMaxThreadCount(4);
    _cancels.setMaxThreadCount(4);
}

CupsPrintService::~CupsPrintService() {
    _stopping->store(true);
    _pool.waitForDone();
    _cancels.waitForDone();
}

QFuture<PrintOutcome> CupsPrintService::printPdf(const QByteArray& document, const PrintRequest& request) {
    // The service waits for both pools before it goes: the pool of cancels may be used from here.
    QThreadPool* const cancels = &_cancels;
    return QtConcurrent::run(&_pool, [document, request, limits = _limits, stopping = _stopping, cancels] {
        const Connection connection;
        const QString printer = findDestination(connection.get(), request.printer);
        const int jobId = submit(connection.get(), printer, document, request.jobName);
        JobFollower follower(connection.get(), printer, jobId, limits, *stopping);
        const PrintOutcome outcome = follower.follow();
        if (follower.cancelPending()) {
            cancels->start([printerName = printer.toUtf8(), jobId, limits, stopping] {
                retryCancel(printerName, jobId, limits, *stopping);
            });
        }
        return outcome;
    });
}

QFuture<QList<SystemPrinter>> CupsPrintService::printers() {
    return QtConcurrent::run(&_pool, listPrinters);
}

QFuture<QString> CupsPrintService::printerProblem(const QString& printer) {
    return QtConcurrent::run(&_pool, checkPrinter, printer);
}

QFuture<Margins> CupsPrintService::printableMargins(const QString& printer) {
    return QtConcurrent::run(&_pool, readMargins, printer);
}

} // namespace tessavo
