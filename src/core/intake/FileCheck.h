#pragma once

#include "geometry/SheetOptions.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <exception>

namespace tessavo {

// What the PDF workers found when a file entered the list: its pages' sizes, or why it cannot be read.
struct FileMeasurement {
    bool done = false;
    QString error;           // the error as the log would show it; empty when measured
    std::exception_ptr failure; // the error itself, with its cause; null when measured
    QList<QSizeF> pageSizes;    // in points, every page's
    // Page 1 read as vectors and drawn, for vector sheets: a page that is refused or breaks a limit
    // there cannot be placed, though PDFium measured it. The error as the log would show it, and the
    // error itself, only for such a page.
    QString vectorError;
    std::exception_ptr vectorFailure;
};

// What a run with the given options will make of a file of the list.
struct FileCheck {
    enum class Verdict {
        Checking,   // not measured yet
        Small,      // shares a sheet with another small invoice
        Large,      // gets a sheet of its own
        MultiPage,  // more than one page: skipped by the run
        EachPage,   // more than one page, each placed as an invoice of its own
        Unreadable, // cannot be opened, measured or rendered: the run would end on it
    };

    Verdict verdict = Verdict::Checking;
    qint64 pageCount = 0;
    qint64 smallPages = 0; // pages the run places in a half sheet
    qint64 largePages = 0; // pages the run places on a sheet alone
    int copies = 1;        // how many times the run places those pages ("份数")
    QList<QSizeF> placedSizes; // in points, of the pages the run places, in order
    QString reason;        // Unreadable: the cause in the interface's language
    QString detail;        // Unreadable: the error as the log would show it

    // In raster mode a page too large to render at the sheets' scale makes the file unreadable: the run
    // would end on it. In vector mode a file whose page 1 was refused when read as vectors is unreadable
    // (until that read is back, the file shows what its measurement says).
    static FileCheck of(const FileMeasurement& measurement, const QString& path, const SheetOptions& options);

    // The row's short tag ("拼版", "整页", "多页，跳过", "多页，逐页", "无法读取", "检查中…").
    QString tag() const;
    // A sentence for the row's tooltip; for an unreadable file it carries the reason and the error.
    QString description() const;
};

} // namespace tessavo
