#pragma once

#include "intake/QueuedFile.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

namespace tessavo {

class HistoryStore;
class LogModel;

// What the print history says about the files of the list: when each was last printed (by content or by
// invoice number), and what keeps the history from working. Without a store, nothing was ever printed
// and there is never a problem.
class PrintedBefore : public QObject {
    Q_OBJECT
public:
    // Problems are logged in `log`, which must outlive this object.
    PrintedBefore(std::shared_ptr<HistoryStore> store, LogModel& log, QObject* parent = nullptr);

    HistoryStore* store() const { return _store.get(); }
    const std::shared_ptr<HistoryStore>& sharedStore() const { return _store; }

    // As the history read at the last refresh; invalid when never. The later of the two matches wins.
    QDateTime printedAt(const QueuedFile& file) const;
    // What went wrong with the history, in its error's words, since it last worked; empty while it works.
    const QString& problem() const { return _problem; }

    // Opens the history now, so that a problem shows before the first run.
    QCoro::Task<> open();
    // Reads when `files` were last printed. `files` is copied before the first wait.
    QCoro::Task<> refresh(const QList<QueuedFilePtr>& files);
    // Whether the problem is a damaged file, which only a new file mends; false without a problem.
    QCoro::Task<bool> isDamaged();
    // Moves the damaged history aside (the log gives its new name) and starts a new one.
    QCoro::Task<> startNew();
    // Logs RunHistory::problemLine once until the history works again, and keeps the text.
    void report(const QString& errorText);

signals:
    // The marks were read again.
    void marksChanged();
    // A problem appeared, changed or went away.
    void problemChanged();

private:
    void setProblem(const QString& text);

    std::shared_ptr<HistoryStore> _store;
    LogModel& _log;
    QHash<QString, QDateTime> _bySha256;
    QHash<QString, QDateTime> _byNumber;
    QString _problem;
};

} // namespace tessavo
