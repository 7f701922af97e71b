#pragma once

#include "intake/FileCheck.h"
#include "intake/QueuedFile.h"

#include <QHash>
#include <QList>
#include <QObject>

namespace tessavo {

class PdfWorkerPool;

// Measures each file of the print list in the PDF workers as it arrives, so that its row can show what
// the run will make of it before the run starts. Checks run in the background, behind the preview's
// requests; the window stays live however many files arrive at once.
class FileChecks : public QObject {
    Q_OBJECT
public:
    // `pool` must outlive the checks.
    explicit FileChecks(PdfWorkerPool& pool, QObject* parent = nullptr);

    // Checks the files of `files` not seen before and forgets those no longer in it.
    void follow(const QList<QueuedFilePtr>& files);
    // Not done for a file that is being measured or is not followed.
    FileMeasurement of(const QueuedFilePtr& file) const;

signals:
    // A check has completed.
    void changed();

private:
    void _check(const QueuedFilePtr& file);

    PdfWorkerPool& _pool;
    // Keyed by the file's address: the file is held by the list, or by its pending check, so the
    // address is not reused while it is a key.
    QHash<const QueuedFile*, FileMeasurement> _checks;
};

} // namespace tessavo
