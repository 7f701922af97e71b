#pragma once

#include "errors/FileSystemError.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <QList>

namespace tessavo {

// What intake counts as an invoice file (PDF, OFD, a photo or scan), and the folder search behind "add
// folder" and dropped folders.
class PdfFileFinder {
public:
    // True when the path ends with one of AppDefaults::invoiceEndings in any case (a.PDF, a.Ofd, a.JPG
    // yes; a.pdf.txt and a.pdfa no). The name only chooses what enters the list; the worker reads each
    // file by its content.
    static bool hasPdfName(const QString& path);

    struct Failure {
        QString folder; // the folder that could not be opened or read
        FileSystemError error;
    };
    struct Result {
        QStringList found;       // in listing order, paths as the listing forms them
        QList<Failure> failures; // in the order they were met
    };

    // The invoice files in `folder` and its subfolders at any depth, in the order Windows' Explorer shows
    // them on every system: in each folder its subfolders (each searched when met), then its files, both
    // in natural name order (inv_2 before inv_10). Symbolic links are neither taken
    // nor followed; only regular files count. A folder that cannot be opened or read is skipped with a
    // failure that names it, and the search goes on with the rest. Names that are not valid UTF-8 keep
    // their bytes (NativePath). Runs on a worker.
    static QFuture<Result> search(const QString& folder);
};

} // namespace tessavo
