#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

namespace tessavo {

// What intake counts as a PDF file, and the folder search behind "add folder" and dropped folders.
class PdfFileFinder {
public:
    // True when the path ends with ".pdf" in any case (a.PDF and a.Pdf yes; a.pdf.txt and a.pdfa no).
    static bool hasPdfName(const QString& path);

    // The PDF files in `folder` and its subfolders at any depth, in the order the platform lists
    // them (unsorted), paths as the listing forms them. Symbolic links are not followed and not taken.
    // Fails with FileSystemError when the folder cannot be listed.
    static QFuture<QStringList> find(const QString& folder);
};

} // namespace tessavo
