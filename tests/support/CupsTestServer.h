#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessavo::testing {

// A job as the private print server's queue delivered it (scripts/cups-test-server.sh).
struct CapturedJob {
    int id = 0;
    QString queue;
    QString title;
    QString options;
    QByteArray data;
};

// The private CUPS server that the tests' fixture starts, reached through CUPS_SERVER; its folder is
// TESSAVO_TEST_CUPS_DIR. Tests that change its queues take turns (a CTest resource lock) and put the
// default queue back with reset().
class CupsTestServer {
public:
    static constexpr const char* defaultQueue = "tessavo-capture";

    // An empty text when the server answers, else what is wrong.
    static QString problem();

    // The default queue as the fixture made it: present, enabled, accepting and the default; every other
    // queue removed; the captured jobs forgotten. False when an administration command failed.
    static bool reset();

    // A queue whose backend behaves as `behaviour` says: keep, hang, stop or cancel.
    static bool addQueue(const QString& name, const QString& behaviour);
    // Runs lpadmin, cupsdisable, cupsreject, ... against the server; false when it fails.
    static bool admin(const QString& program, const QStringList& arguments);
    // Adds `queue` with the "keep" behaviour (unless empty), then runs each command ("cupsdisable -r
    // Why") with the queue's name (the default queue's when empty) appended; false when a step fails.
    static bool prepareQueue(const QString& queue, const QStringList& commands);

    // Every job the backend has kept, oldest first.
    static QList<CapturedJob> capturedJobs();
    // Jobs of `queue` not yet finished (pending, held, processing); -1 when the server does not answer.
    static int activeJobCount(const QString& queue);
    // The job's state (ipp_jstate_t), or 0 when the server does not answer or does not know the job.
    static int jobState(int jobId);
    // The id of the newest job of `queue` (finished or not); 0 when there is none.
    static int lastJobId(const QString& queue);

    // Stops the server and keeps its folder: its queues and the jobs in its spool
    // (scripts/cups-test-server.sh halt); resume() starts it again on them. False when the script fails.
    static bool halt();
    static bool resume();
};

} // namespace tessavo::testing
