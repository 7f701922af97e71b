#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessavo {

// tessavo-impose's output folder, written so that a failed run leaves the folder as it found it and a
// run that succeeds leaves exactly its own batches: batch_1.pdf, batch_2.pdf, ... Each batch goes to
// disk as soon as it is built, under a hidden name of its own, and takes its final name only when the
// whole run has succeeded.
class BatchFolder {
public:
    explicit BatchFolder(QString folder);
    // Removes whatever was written and not committed.
    ~BatchFolder();
    BatchFolder(const BatchFolder&) = delete;
    BatchFolder& operator=(const BatchFolder&) = delete;

    // Creates the folder if it is missing. Throws FileSystemError when that fails, or when a batch name
    // is taken by anything but a regular file: a link, a folder or a device there is never followed,
    // replaced or removed. Removes the hidden batch files that runs killed before their end left in the
    // folder; those of a run still going on stay.
    void prepare();

    // Whether `path` names one of this folder's batch files (batch_<number>.pdf, however the path is
    // spelled): they are this tool's output and never taken as its input.
    bool isOwnOutput(const QString& path) const;

    // Writes the next batch to a new file, created exclusively. On a failure (a full disk) nothing of it
    // stays and the FileSystemError carries the system's reason.
    void add(const QByteArray& batch);

    // Gives each written batch its name, replacing an earlier run's file of that name, and removes the
    // earlier runs' batch files numbered beyond this run's last. Returns the paths in order.
    QStringList commit();

    static bool isBatchName(const QString& fileName, qsizetype* number = nullptr);

private:
    QString batchPath(qsizetype number) const;
    // Takes this run's token and the lock that shows other runs it is alive.
    void claimToken();
    void removeStaleParts() const;

    QString _folder;
    QString _canonicalFolder;
    QStringList _written; // hidden files, in batch order, until commit
    // Names this run's hidden files (".batch_<n>.pdf.<token>.part"); the lock ".batch_run.<token>.lock" is
    // held while the run lives, and a run that is killed leaves it stale.
    QString _token;
    std::unique_ptr<QLockFile> _lock;
};

} // namespace tessavo
