#pragma once

#include "engine/PdfPageSizeInfo.h"

#include <QString>

namespace tessavo {

// What a file of the list will be in a run, as measured when it entered the list.
struct FileCheck {
    enum class Verdict {
        Checking,   // not measured yet
        Small,      // shares a sheet with another small invoice
        Large,      // gets a sheet of its own
        MultiPage,  // more than one page: skipped by the run
        Unreadable, // cannot be opened or measured: the run would end on it
    };

    Verdict verdict = Verdict::Checking;
    qint64 pageCount = 0;
    QString reason; // Unreadable: the cause in the interface's language
    QString detail; // Unreadable: the error as the log would show it

    // A single-page file whose page 1 is too large to render at the sheets' scale is unreadable: the run
    // would end on it.
    static FileCheck measured(const PdfPageSizeInfo& info, const QString& path);
    static FileCheck unreadable(const QString& errorText);

    // The row's short tag ("拼版", "整页", "多页，跳过", "无法读取", "检查中…").
    QString tag() const;
    // A sentence for the row's tooltip; for an unreadable file it carries the reason and the error.
    QString description() const;
};

// The cause of a PDF error in the interface's language. The errors of the PDF workers are English and
// technical ("PdfException: the file is password-protected, path = '…'"); a person deciding whether to
// remove a file needs to know which kind of trouble it is.
QString unreadableReason(const QString& errorText);

} // namespace tessavo
