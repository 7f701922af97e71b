#pragma once

#include "intake/QueuedFile.h"
#include "invoices/InvoiceIdentity.h"
#include "invoices/InvoiceIndex.h"
#include "log/LogLine.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>

namespace tessavo {

class PdfWorkerPool;

// The one intake behind the window's choosers and drops and tessavo-impose's arguments: sorts paths
// into PDF files, folders (searched at any depth) and the rest, and appends each new PDF file to the
// caller's list while it has room.
class FileIntake {
public:
    struct Rules {
        // Read before each file is added, against the live list: a removal meanwhile makes room.
        std::function<qint64()> maxFileCount = [] { return std::numeric_limits<qint64>::max(); };
        // Two spellings of one file ("d/s.pdf", "d/./s.pdf", a link to it) count as one. Otherwise, as
        // the window does, paths are compared as texts.
        bool sameFileOnce = false;
        // Files never taken, however they are reached (tessavo-impose's own output).
        std::function<bool(const QString& path)> excluded{};
        // Set (the window, tessavo-impose): each new file's content and invoice number are found with
        // these workers (InvoiceIdentity) and kept with it, and a file that repeats one in the list is
        // skipped with DuplicateCheck's line and counted as a duplicate. Unset: files are told apart by
        // their paths only. Must outlive the intake.
        PdfWorkerPool* identifyWith = nullptr;
    };

    struct Counts {
        qint64 added = 0;
        qint64 duplicates = 0; // the same path again, or the same content or invoice number
        qint64 ignored = 0;    // over the limit
    };

    // `files` is the caller's live list: it must outlive the intake. Each folder that cannot be read
    // is logged with its own "错误: 无法读取目录 " line; the search goes on with the rest.
    FileIntake(QList<QueuedFilePtr>& files, Rules rules, LogCallback log);
    // The same over a list that `append` grows (a model that announces each row); `append` must add
    // the file at the end of `files`.
    FileIntake(const QList<QueuedFilePtr>& files, std::function<void(const QueuedFilePtr&)> append,
               Rules rules, LogCallback log);
    // Readings still under way stop: their files are no longer wanted.
    ~FileIntake();
    FileIntake(const FileIntake&) = delete;
    FileIntake& operator=(const FileIntake&) = delete;

    // Errors of the file system other than listing failures reach the caller. `paths` is read while
    // the intake runs: it must outlive the task.
    QCoro::Task<Counts> take(const QStringList& paths);

    // The folder's PDF files; each listing failure is logged and skipped.
    QCoro::Task<QStringList> _findPdfFilesInDirectory(const QString& path);

    // The summary lines for the counts, in order; "未找到 PDF 文件" when nothing was found at all.
    static QStringList summary(const Counts& counts, qsizetype total, qint64 maxFileCount);

private:
    QString keyOf(const QString& path) const;
    // Whether `path` may be taken at all: not excluded, not a path already taken.
    bool isCandidate(const QString& path) const;
    // Takes `path` as one of the list's, so that it is not taken again.
    void _remember(const QString& path);
    // Plans to read the identities of these paths next, before those planned so far.
    void planIdentities(const QStringList& paths);
    // The identity of `path`, read a few planned files ahead of it so that every worker is busy.
    QCoro::Task<InvoiceIdentity> identityOf(const QString& path);
    QCoro::Task<> offer(const QString& path, Counts& counts);
    // Brings _listed up to date with the caller's list: rebuilt only when the list changed other than by
    // this intake's own appends, so that each file is compared in constant time.
    void syncListed();

    const QList<QueuedFilePtr>& _files;
    std::function<void(const QueuedFilePtr&)> _append;
    Rules _rules;
    LogCallback _log;
    QSet<QString> _known;
    InvoiceIndex _listed;       // the list's invoices, as of _listedSize and _listedLast
    qsizetype _listedSize = -1; // -1: never built
    QueuedFilePtr _listedLast;  // held, so that no new entry can take its address
    QStringList _planned; // identities not yet asked for, in the order they will be needed
    struct Reading {
        QString path;
        QCoro::Task<InvoiceIdentity> identity;
        StopFlag stop;
    };
    // Stops the readings of these entries, which are dropped unawaited.
    static void stopReadings(std::deque<Reading>::iterator from, std::deque<Reading>::iterator to);
    std::deque<Reading> _reading; // asked for, in that order
};

} // namespace tessavo
