#include "CupsTestServer.h"

#include "support/TestPdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cups/cups.h>

#include <algorithm>

namespace tessavo::testing {

namespace {

QString folder() {
    return qEnvironmentVariable("TESSAVO_TEST_CUPS_DIR");
}

QStringList queueNames() {
    QStringList names;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(nullptr, &dests);
    for (int i = 0; i < count; ++i)
        names.append(QString::fromUtf8(dests[i].name));
    cupsFreeDests(count, dests);
    return names;
}

} // namespace

QString CupsTestServer::problem() {
    const QString dir = folder();
    if (dir.isEmpty() || qEnvironmentVariable("CUPS_SERVER").isEmpty())
        return QStringLiteral("CUPS_SERVER and TESSAVO_TEST_CUPS_DIR are not set; run through ctest");
    if (!QFileInfo(QDir(dir).filePath(QStringLiteral("cups.sock"))).exists())
        return QStringLiteral("no CUPS test server in %1 (the cups_server_start fixture did not run?)")
            .arg(dir);
    return {};
}

bool CupsTestServer::prepareQueue(const QString& queue, const QStringList& commands) {
    if (!queue.isEmpty() && !addQueue(queue, QStringLiteral("keep")))
        return false;
    for (const QString& command : commands) {
        QStringList words = command.split(QLatin1Char(' '));
        words.append(queue.isEmpty() ? QString::fromLatin1(defaultQueue) : queue);
        if (!admin(words[0], words.mid(1)))
            return false;
    }
    return true;
}

bool CupsTestServer::admin(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        qWarning("%s did not finish", qPrintable(program));
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool CupsTestServer::addQueue(const QString& name, const QString& behaviour) {
    // A raw queue: the backend receives the document exactly as it was submitted.
    return admin(QStringLiteral("lpadmin"),
                 {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                  QStringLiteral("tessavo-capture://") + behaviour});
}

bool CupsTestServer::reset() {
    bool ok = true;
    for (const QString& name : queueNames()) {
        if (name != QLatin1String(defaultQueue))
            ok = admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}) && ok;
    }
    // Cancels whatever is left in any queue, so that no test sees another's job.
    ok = admin(QStringLiteral("cancel"), {QStringLiteral("-a"), QStringLiteral("-x")}) && ok;
    ok = addQueue(QLatin1String(defaultQueue), QStringLiteral("keep")) && ok;
    ok = admin(QStringLiteral("cupsaccept"), {QLatin1String(defaultQueue)}) && ok;
    ok = admin(QStringLiteral("cupsenable"), {QLatin1String(defaultQueue)}) && ok;
    ok = admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QLatin1String(defaultQueue)}) && ok;
    QDir out(QDir(folder()).filePath(QStringLiteral("out")));
    for (const QString& file : out.entryList(QDir::Files))
        ok = out.remove(file) && ok;
    return ok;
}

QList<CapturedJob> CupsTestServer::capturedJobs() {
    QList<CapturedJob> jobs;
    const QDir out(QDir(folder()).filePath(QStringLiteral("out")));
    for (const QString& file : out.entryList({QStringLiteral("*.data")}, QDir::Files)) {
        const QString base = out.filePath(QFileInfo(file).completeBaseName());
        CapturedJob job;
        job.id = QFileInfo(file).completeBaseName().toInt();
        job.data = readFile(out.filePath(file));
        job.queue = QString::fromUtf8(readFile(base + QStringLiteral(".queue")));
        job.title = QString::fromUtf8(readFile(base + QStringLiteral(".title")));
        job.options = QString::fromUtf8(readFile(base + QStringLiteral(".options")));
        jobs.append(job);
    }
    std::sort(jobs.begin(), jobs.end(),
              [](const CapturedJob& a, const CapturedJob& b) { return a.id < b.id; });
    return jobs;
}

int CupsTestServer::activeJobCount(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(nullptr, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(std::max(count, 0), jobs);
    if (count < 0 || (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE))
        return -1;
    return count;
}

namespace {

QList<cups_job_t> allJobs(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    const int count =
        cupsGetJobs2(nullptr, &jobs, queue.isEmpty() ? nullptr : name.constData(), 0, CUPS_WHICHJOBS_ALL);
    QList<cups_job_t> found;
    for (int i = 0; i < count; ++i)
        found.append(jobs[i]); // the strings are not used after the free below
    cupsFreeJobs(std::max(count, 0), jobs);
    return found;
}

bool runScript(const QString& action) {
    const QString script = qEnvironmentVariable("TESSAVO_TEST_CUPS_SCRIPT");
    if (script.isEmpty()) {
        qWarning("TESSAVO_TEST_CUPS_SCRIPT is not set; run through ctest");
        return false;
    }
    return CupsTestServer::admin(QStringLiteral("bash"), {script, action, folder()});
}

} // namespace

int CupsTestServer::jobState(int jobId) {
    for (const cups_job_t& job : allJobs({})) {
        if (job.id == jobId)
            return int(job.state);
    }
    return 0;
}

int CupsTestServer::lastJobId(const QString& queue) {
    int newest = 0;
    for (const cups_job_t& job : allJobs(queue))
        newest = std::max(newest, job.id);
    return newest;
}

bool CupsTestServer::halt() {
    return runScript(QStringLiteral("halt"));
}

bool CupsTestServer::resume() {
    return runScript(QStringLiteral("resume"));
}

} // namespace tessavo::testing
