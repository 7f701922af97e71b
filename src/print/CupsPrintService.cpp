/*
 * Sends PDF documents to a CUPS server and follows each job until its end is known or it is given
 * up. A print task runs on a pool thread with its own connection: it resolves the printer, submits
 * the document and lets JobFollower poll job and printer in turn. A job that is held, stalled or
 * stuck at a stopped printer is cancelled, and a cancel that did not reach the server is retried
 * on a second pool. The polling and retry loops watch one shared stop flag, which the destructor
 * raises before it waits. The printer queries share the first pool.
 */
#include "CupsPrintService.h"

#include "protocol/MessageError.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <QThread>
#include <QtConcurrent>

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace tessavo {

namespace {

// libcups keeps its last error per thread and a later call overwrites it, so this must be read
// right after the call that failed.
QString lastCupsError() {
    return QString::fromUtf8(cupsLastErrorString());
}

// IPP counts the statuses up to this one as success, so an answer such as
// ok-ignored-or-substituted, where the server dropped an attribute, is not a failure.
bool requestFailed() {
    return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
}

// One connection to the server, for one job: libcups keeps a connection per thread otherwise, and the
// threads of the pool outlive the job.
class Connection {
public:
    // Connects in blocking mode and gives up after 30000 ms. When this throws, the destructor does
    // not run, so there is no null handle to close.
    Connection()
        : _http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                             nullptr)) {
        if (!_http)
            throw MessageError(QStringLiteral("无法连接打印服务器 %1: %2")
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
    // Takes ownership of the response; cupsDoRequest has already freed the request. The readers
    // below copy values out, so their results outlive this object.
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

// Names the queue for a request's printer-uri attribute. Letting libcups assemble it escapes
// characters that a URI reserves. The host part does not choose the server; the connection does.
QByteArray printerUri(const QByteArray& printerName) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", printerName.constData());
    return uri;
}

// Turns the wanted name into the name of an existing destination, or throws. An empty name is
// passed as null, which asks libcups for the default printer, so the caller must use the returned
// name from here on.
QString findDestination(http_t* http, const QString& wanted) {
    const QByteArray wantedName = wanted.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(http, wanted.isEmpty() ? nullptr : wantedName.constData(), nullptr);
    if (!dest) {
        if (wanted.isEmpty())
            throw MessageError(QStringLiteral("没有默认打印机"));
        throw MessageError(QStringLiteral("打印机 %1 不存在").arg(wanted));
    }
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
}

// Creates the job, streams the document into it and returns the job's positive id. The calls must
// run in this order on one connection: create, start, write, finish. A failure after creation
// cancels the job before throwing, as the caller gets no id to do it with.
int submit(http_t* http, const QString& printer, const QByteArray& document, const QString& jobName) {
    const QByteArray printerName = printer.toUtf8();
    const QByteArray title = jobName.toUtf8();
    cups_option_t* options = nullptr;
    const int optionCount = cupsAddOption("media", "iso_a4_210x297mm", 0, &options);
    const int jobId = cupsCreateJob(http, printerName.constData(), title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (jobId <= 0)
        throw MessageError(QStringLiteral("打印机 %1 没有接受打印任务: %2").arg(printer, lastCupsError()));

    // HTTP_STATUS_CONTINUE means the server is ready for data. The final 1 marks this as the job's
    // last document, without which the server would keep waiting for another.
    http_status_t status =
        cupsStartDocument(http, printerName.constData(), jobId, title.constData(), CUPS_FORMAT_PDF, 1);
    constexpr qsizetype chunk = 64 * 1024;
    // Goes out in pieces of at most 65536 bytes: 150000 bytes are written as 65536, 65536 and
    // 18928. The loop ends at the first status other than continue.
    for (qsizetype offset = 0; status == HTTP_STATUS_CONTINUE && offset < document.size(); offset += chunk) {
        status = cupsWriteRequestData(http, document.constData() + offset,
                                      size_t(qMin(chunk, document.size() - offset)));
    }
    if (status != HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(http, printerName.constData()) != IPP_STATUS_OK) {
        // An empty job must not linger in the queue.
        const QString error = lastCupsError();
        // The error text was saved above because this call replaces it.
        cupsCancelJob2(http, printerName.constData(), jobId, 0);
        throw MessageError(QStringLiteral("打印任务无法发送到打印机 %1: %2").arg(printer, error));
    }
    return jobId;
}

// What one poll says about the job. A count of -1 means the server did not report it, as against 0
// for nothing printed yet.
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
    // Compared as a whole by the defaulted operator, so a change in one field, in either
    // direction, counts as movement. A state of -1 marks a poll that failed.
    int jobState = -1;
    int impressions = -1;
    int sheets = -1;
    int printerState = -1;
    int queuedJobs = -1;
    bool operator==(const Movement&) const = default;
};

QString jobStateName(ipp_jstate_t state) {
    switch (state) {
    case IPP_JSTATE_PENDING:
        return QStringLiteral("排队中");
    case IPP_JSTATE_HELD:
        return QStringLiteral("挂起");
    case IPP_JSTATE_PROCESSING:
        return QStringLiteral("处理中");
    case IPP_JSTATE_STOPPED:
        return QStringLiteral("已停止");
    case IPP_JSTATE_CANCELED:
        return QStringLiteral("已取消");
    case IPP_JSTATE_ABORTED:
        return QStringLiteral("已中止");
    case IPP_JSTATE_COMPLETED:
        return QStringLiteral("已完成");
    }
    // The state is cast from the number the server sent, so it may hold a value the enum lacks;
    // such a value falls through the switch to libcups's own name for it.
    return QString::fromUtf8(ippEnumString("job-state", state));
}

QString printerStateName(ipp_pstate_t state) {
    switch (state) {
    case IPP_PSTATE_IDLE:
        return QStringLiteral("空闲");
    case IPP_PSTATE_PROCESSING:
        return QStringLiteral("处理中");
    case IPP_PSTATE_STOPPED:
        return QStringLiteral("已停止");
    }
    return QString::fromUtf8(ippEnumString("printer-state", state));
}

// The print system's state keywords ("media-jam-error", "paused") in the interface's words, joined as a
// list; a keyword without words of ours is shown as it is, so that nothing the printer said is lost.
QString reasonWords(const QStringList& keywords) {
    // Keys are stored without a severity suffix, matching the stripped form looked up below. The
    // table is built on the first call and only read afterwards, by whichever pool thread needs
    // it.
    static const QHash<QString, QString> words{
        {QStringLiteral("media-jam"), QStringLiteral("卡纸")},
        {QStringLiteral("media-empty"), QStringLiteral("缺纸")},
        {QStringLiteral("media-needed"), QStringLiteral("缺纸")},
        {QStringLiteral("media-low"), QStringLiteral("纸张不足")},
        {QStringLiteral("paused"), QStringLiteral("已暂停")},
        {QStringLiteral("moving-to-paused"), QStringLiteral("正在暂停")},
        {QStringLiteral("offline"), QStringLiteral("脱机")},
        {QStringLiteral("shutdown"), QStringLiteral("已关机")},
        {QStringLiteral("timed-out"), QStringLiteral("连接超时")},
        {QStringLiteral("connecting-to-device"), QStringLiteral("正在连接打印机")},
        {QStringLiteral("toner-empty"), QStringLiteral("墨粉用完")},
        {QStringLiteral("toner-low"), QStringLiteral("墨粉不足")},
        {QStringLiteral("marker-supply-empty"), QStringLiteral("耗材用完")},
        {QStringLiteral("marker-supply-low"), QStringLiteral("耗材不足")},
        {QStringLiteral("door-open"), QStringLiteral("机门打开")},
        {QStringLiteral("cover-open"), QStringLiteral("机盖打开")},
        {QStringLiteral("input-tray-missing"), QStringLiteral("纸盒缺失")},
        {QStringLiteral("output-area-full"), QStringLiteral("出纸盒已满")},
        {QStringLiteral("output-area-almost-full"), QStringLiteral("出纸盒将满")},
        {QStringLiteral("spool-area-full"), QStringLiteral("打印队列已满")},
        {QStringLiteral("stopped-partly"), QStringLiteral("部分停止")},
        {QStringLiteral("stopping"), QStringLiteral("正在停止")},
        {QStringLiteral("cups-missing-filter"), QStringLiteral("缺少打印过滤器")},
        {QStringLiteral("job-hold-until-specified"), QStringLiteral("等待指定的时间")},
        {QStringLiteral("job-canceled-by-user"), QStringLiteral("被用户取消")},
        {QStringLiteral("job-canceled-by-operator"), QStringLiteral("被管理员取消")},
        {QStringLiteral("job-canceled-at-device"), QStringLiteral("在打印机上取消")},
        {QStringLiteral("aborted-by-system"), QStringLiteral("被系统中止")},
        {QStringLiteral("document-format-error"), QStringLiteral("文档格式错误")},
        {QStringLiteral("printer-stopped"), QStringLiteral("打印机已停止")},
        {QStringLiteral("other"), QStringLiteral("其他原因")},
    };
    QStringList shown;
    for (const QString& keyword : keywords) {
        if (keyword == QLatin1String("none"))
            continue;
        // The severity suffixes say how bad, not what: "media-jam-error" and "media-jam-warning" are
        // both a jam.
        QString bare = keyword;
        for (const char* suffix : {"-error", "-warning", "-report"}) {
            if (bare.endsWith(QLatin1String(suffix))) {
                bare.chop(qsizetype(std::strlen(suffix)));
                break;
            }
        }
        // Looked up without the suffix but falling back to the full keyword. Duplicates are
        // dropped by word, not by keyword: media-jam-error, media-empty-warning and media-needed
        // show as 卡纸、缺纸, since the last two share a word.
        const QString word = words.value(bare, keyword);
        if (!shown.contains(word))
            shown.append(word);
    }
    return shown.join(QStringLiteral("、"));
}

// In short steps, so that closing the service does not wait for a whole interval.
void pauseFor(std::chrono::milliseconds interval, const std::atomic<bool>& stopping) {
    // An interval of 120 ms sleeps 50, 50 and 20, with the flag checked before each step, so a
    // stop is noticed after at most one step.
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
        // Waits before trying, because the follower's own attempt has just failed. The time limit
        // is checked only at the top of the loop, so an attempt begun just inside it may end after
        // it.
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
    // Keeps a borrowed connection and a reference to the stop flag, so both must outlive the
    // follower; in printPdf the connection is declared first and the task holds the flag's shared
    // pointer.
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

    // Polls until there is an outcome. Each round reads job and printer, settles final states
    // first, then a held job or stopped printer, then the stall rule, and sleeps for one interval.
    // A poll that fails is no verdict: the round goes on with the last known values, so an
    // unreachable server ends the loop through the stall limit.
    PrintOutcome follow() {
        QElapsedTimer sinceMovement;
        sinceMovement.start();
        std::optional<Movement> last;
        JobState job;
        PrinterState printer;
        for (;;) {
            // Throws rather than cancels: closing the service leaves the job in the queue, and the
            // message says so.
            if (_stopping.load())
                throw MessageError(QStringLiteral("打印服务已关闭，打印机 %2 上的任务 %1 仍在等待，"
                                                  "留在队列中")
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
                        QStringLiteral("打印服务器已不再记录打印机 %2 上的任务 %1，无法得知是否已打印")
                            .arg(_jobId)
                            .arg(_printer),
                        true, _jobId};
            const std::optional<PrinterState> polledPrinter = queryPrinter();
            if (polledPrinter)
                printer = *polledPrinter;

            // Acts only on a state read in this round. The final states come before the check of
            // the printer, so a job completed just before the printer stopped still counts as
            // printed.
            if (jobKnown) {
                switch (job.state) {
                case IPP_JSTATE_COMPLETED:
                    return {true, {}, false, _jobId};
                case IPP_JSTATE_CANCELED:
                    return {false, describeEnd(job, QStringLiteral("已取消")), false, _jobId};
                case IPP_JSTATE_ABORTED:
                    return {false, describeEnd(job, QStringLiteral("已中止")), false, _jobId};
                case IPP_JSTATE_HELD: {
                    // Reported as not printed, so it must not print later when someone releases it.
                    const QString held = QStringLiteral("打印机 %2 上的任务 %1 被挂起（%3）")
                                             .arg(_jobId)
                                             .arg(_printer, reasonWords(job.reasons));
                    if (const std::optional<PrintOutcome> end = cancel(held))
                        return *end;
                    return {false, held + QStringLiteral("；已取消，以免之后再打印")};
                }
                default:
                    break;
                }
                // Reached by jobs still pending, processing or stopped. Both polls must be fresh,
                // since a printer state from an earlier round may no longer hold.
                if (polledPrinter && printer.state == IPP_PSTATE_STOPPED) {
                    const QString why =
                        !printer.message.isEmpty() ? printer.message : reasonWords(printer.reasons);
                    const QString stopped = QStringLiteral("打印机 %1 已停止: %2").arg(_printer, why);
                    if (const std::optional<PrintOutcome> end = cancel(stopped))
                        return *end;
                    return {false, stopped + QStringLiteral("；任务 %1 已取消").arg(_jobId)};
                }
            }

            // A failed poll shows as -1 in the state but leaves the counters at their last values,
            // so the first failure counts as movement and an unbroken run of failures does not.
            const Movement now{jobKnown ? int(job.state) : -1, job.impressions, job.sheets,
                               polledPrinter ? int(printer.state) : -1, printer.queuedJobs};
            // With a processing job at 3 impressions, a poll that finds the same values leaves the
            // clock running, and one that finds 4 restarts it. The first round only stores its
            // values.
            if (!last || now != *last) {
                last = now;
                sinceMovement.restart();
            } else if (sinceMovement.elapsed() >= _limits.stallLimit.count()) {
                QString reason = QStringLiteral("打印机 %2 上的任务 %1 已有 %3 秒没有进展（任务%4，打印机%5")
                                     .arg(_jobId)
                                     .arg(_printer)
                                     .arg(_limits.stallLimit.count() / 1000.0)
                                     .arg(jobStateName(job.state), printerStateName(printer.state));
                if (!printer.message.isEmpty())
                    reason += QStringLiteral(": ") + printer.message;
                reason += QStringLiteral("）");
                if (const std::optional<PrintOutcome> end = cancel(reason))
                    return *end;
                return {false, reason + QStringLiteral("；已取消")};
            }
            pause();
        }
    }

private:
    // Prefers the printer's own message; without one the translated reasons are shown, and without
    // those the bare sentence.
    QString describeEnd(const JobState& job, const QString& how) const {
        QString reason = QStringLiteral("打印机 %2 上的任务 %1 %3").arg(_jobId).arg(_printer, how);
        if (!job.printerMessage.isEmpty())
            reason += QStringLiteral(": ") + job.printerMessage;
        else if (!job.reasons.isEmpty())
            reason += QStringLiteral("（") + reasonWords(job.reasons) + QStringLiteral("）");
        return reason;
    }

    // Starts a request with the attributes both queries share. ippNewRequest has already put in
    // charset and language, which IPP wants first, with the target URI next. The request then
    // passes to cupsDoRequest, which frees it.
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
        // Tested before the general failure check, which would take this answer for a poll that
        // merely failed. The flag is only ever set to true here, so the caller must start it at
        // false.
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

    // Like queryJob, but a printer the server does not know is just another failed poll here.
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
        // Saved at once, because queryJob below makes a request of its own and replaces the error.
        const QString error = lastCupsError();
        QString why = QStringLiteral("；打印服务器拒绝了取消（%1），任务仍可能打印");
        if (serverUnreachable(status)) {
            _cancelPending = true;
            why = QStringLiteral("；取消没有送达打印服务器（%1），任务仍可能打印");
        } else {
            // A refusal may mean the job ended between the poll and the cancel, so its state is
            // asked once more. A job that is gone or still active falls through to the unknown
            // outcome.
            bool gone = false;
            if (const std::optional<JobState> job = queryJob(&gone)) {
                switch (job->state) {
                case IPP_JSTATE_COMPLETED:
                    return PrintOutcome{true, {}, false, _jobId};
                case IPP_JSTATE_CANCELED:
                    return PrintOutcome{false, describeEnd(*job, QStringLiteral("已取消")), false, _jobId};
                case IPP_JSTATE_ABORTED:
                    return PrintOutcome{false, describeEnd(*job, QStringLiteral("已中止")), false, _jobId};
                default:
                    break;
                }
            }
        }
        // The error is filled into why alone, before joining, so a percent sign in what cannot be
        // taken for a placeholder.
        return PrintOutcome{false, what + why.arg(error), true, _jobId};
    }

    void pause() const { pauseFor(_limits.pollInterval, _stopping); }

    http_t* _http;
    // Members are initialised in this order, whatever the constructor's list says: _printerName is
    // made from _printer and _printerUri from _printerName, so moving one above its source would
    // read an unset value.
    const QString _printer;
    const QByteArray _printerName;
    const int _jobId;
    const QByteArray _printerUri;
    const CupsPrintService::Limits _limits;
    const std::atomic<bool>& _stopping;
    bool _cancelPending = false;
};

// Lists the queues sorted by name. A count of zero can mean an empty server or a failed call, so
// the last error decides between them.
QList<SystemPrinter> listPrinters() {
    const Connection connection;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(connection.get(), &dests);
    // A server without printers answers "not found".
    if (count == 0 && requestFailed() && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        throw MessageError(QStringLiteral("无法列出打印服务器 %1 的打印机: %2")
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

// Returns what stands in the way of printing, or an empty string when nothing was found. A
// MessageError from the connection or the lookup becomes that text too, so the caller gets one
// kind of answer.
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
            return QStringLiteral("无法向打印服务器查询打印机 %1: %2").arg(printer, lastCupsError());
        QString why = response.text("printer-state-message");
        if (why.isEmpty())
            why = reasonWords(response.keywords("printer-state-reasons"));
        // Stopped is tested before not accepting, so a printer that is both is reported as
        // stopped.
        if (response.integer("printer-state") == IPP_PSTATE_STOPPED)
            return QStringLiteral("打印机 %1 已停止: %2").arg(printer, why);
        if (!response.boolean("printer-is-accepting-jobs", true))
            return QStringLiteral("打印机 %1 不接受打印任务: %2").arg(printer, why);
        return {};
    } catch (const MessageError& error) {
        return error.message();
    }
}

// Reads the unprintable border of A4 on the printer, in points. When the printer's details or that
// paper size cannot be had, a default-constructed Margins is returned; only a failed connection or
// lookup throws.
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
            // A margin of 423 hundredths, 4.23 mm, becomes 423 * 72 / 2540, about 12 points.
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
    // A print task keeps its thread until its job ends, so while four jobs are followed, further
    // prints and the printer queries wait for a free thread. Cancels have their own threads and do
    // not add to that wait.
    _pool.setMaxThreadCount(4);
    _cancels.setMaxThreadCount(4);
}

CupsPrintService::~CupsPrintService() {
    // The order matters. The flag goes first, so that the polling loops end at their next check
    // instead of running to their limits. The print pool is waited for before the cancels, because
    // a print task that is finishing may still add a cancel; waiting the other way round could
    // miss it.
    _stopping->store(true);
    _pool.waitForDone();
    _cancels.waitForDone();
}

QFuture<PrintOutcome> CupsPrintService::printPdf(const QByteArray& document, const PrintRequest& request) {
    // The service waits for both pools before it goes: the pool of cancels may be used from here.
    QThreadPool* const cancels = &_cancels;
    // The document, request, limits and flag pointer are captured by value, so the caller's
    // arguments may go at once. The connection is opened on the pool's thread and closed after the
    // follower that borrows it is gone.
    return QtConcurrent::run(&_pool, [document, request, limits = _limits, stopping = _stopping, cancels] {
        const Connection connection;
        const QString printer = findDestination(connection.get(), request.printer);
        const int jobId = submit(connection.get(), printer, document, request.jobName);
        JobFollower follower(connection.get(), printer, jobId, limits, *stopping);
        const PrintOutcome outcome = follower.follow();
        if (follower.cancelPending()) {
            // Queued instead of done here, so the outcome reaches the caller at once while the
            // retries may go on up to cancelRetryLimit. The task copies the name and id, since the
            // follower may be gone by the time it runs.
            cancels->start([printerName = printer.toUtf8(), jobId, limits, stopping] {
                retryCancel(printerName, jobId, limits, *stopping);
            });
        }
        return outcome;
    });
}

QFuture<QList<SystemPrinter>> CupsPrintService::printers() {
    // A failure to connect or list reaches the caller as an exception from the future, not as an
    // empty list.
    return QtConcurrent::run(&_pool, listPrinters);
}

QFuture<QString> CupsPrintService::printerProblem(const QString& printer) {
    return QtConcurrent::run(&_pool, checkPrinter, printer);
}

QFuture<Margins> CupsPrintService::printableMargins(const QString& printer) {
    return QtConcurrent::run(&_pool, readMargins, printer);
}

} // namespace tessavo
