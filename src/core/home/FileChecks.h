#pragma once

#include "intake/FileCheck.h"
#include "intake/QueuedFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>

namespace tessavo {

class PdfWorkerPool;

// Measures each file of the print list in the PDF workers as it arrives, so that its row can show what
// the run will make of it before the run starts. Checks run in the background, behind the preview's
// requests; the window stays live however many files arrive at once.
class FileChecks : public QObject {
    Q_OBJECT
public:
    // `pool` must outlive the checks. While `vectorSheets` says so, page 1 of each file is also read as
    // vectors, as vector sheets place it.
    explicit FileChecks(PdfWorkerPool& pool, std::function<bool()> vectorSheets = {},
                        QObject* parent = nullptr);
    ~FileChecks() override;

    // Checks the files of `files` not seen before and forgets those no longer in it; reads as vectors
    // the measured files not read so yet, when vector sheets are on.
    void follow(const QList<QueuedFilePtr>& files);
    // Not done for a file that is being measured or is not followed.
    FileMeasurement of(const QueuedFilePtr& file) const;

signals:
    // A check has completed.
    void changed();
    // The check of `file` has completed (said just before changed()).
    void checked(const QueuedFilePtr& file);

private:
    void _check(const QueuedFilePtr& file);
    void _checkVector(const QueuedFilePtr& file);
    bool _vectorSheets() const { return _wantVectors && _wantVectors(); }

    PdfWorkerPool& _pool;
    std::function<bool()> _wantVectors;
    QSet<const QueuedFile*> _vectorSent;
    // Keyed by the file's address: the file is held by the list, or by its pending check, so the
    // address is not reused while it is a key.
    QHash<const QueuedFile*, FileMeasurement> _checks;
    QHash<const QueuedFile*, QString> _paths; // of the files checked, to forget their readings
};

} // namespace tessavo
