#pragma once

#include "errors/FileSystemError.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessavo {

// What intake counts as a PDF file, and the folder search behind "add folder" and dropped folders.
class PdfFileFinder {
public:
    // True when the path ends with ".pdf" in any case (a.PDF and a.Pdf yes; a.pdf.txt and a.pdfa no).
    static bool hasPdfName(const QString& path);

    struct Result {
        QStringList found;                    // in listing order, paths as the listing forms them
        std::optional<FileSystemError> error; // the listing failure that ended the search
    };

    // The PDF files in `folder` and its subfolders at any depth, in the order the platform lists them
    // (unsorted, each folder's contents right after its own entry). Symbolic links are neither taken
    // nor followed; only regular files count. The first folder that cannot be opened or read ends the
    // search: what was found before it is kept and the error says which folder failed. Runs on a worker.
    static QFuture<Result> search(const QString& folder);

    // As search, but any listing failure fails the future with a FileSystemError.
    static QFuture<QStringList> find(const QString& folder);
};

} // namespace tessavo
