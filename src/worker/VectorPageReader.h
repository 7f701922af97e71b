#pragma once

#include "protocol/VectorPage.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <filesystem>
#include <functional>

class QPDFPageObjectHelper;

namespace tessavo {

// What qpdf may copy of a user's page. A page whose forms draw themselves, or whose streams inflate
// beyond these, is refused: copied, it would hang or exhaust whatever draws the sheet (the user's
// viewer, the print server's filters, the printer). Far beyond any invoice (fonts and images of a few
// megabytes at most).
struct VectorPageBounds {
    qint64 streamBytes = qint64(64) << 20; // one stream, decoded
    qint64 totalBytes = qint64(256) << 20; // all streams of the page together, decoded
    int nesting = 64;                      // forms within forms, patterns and Type 3 glyphs included
};

// Reads a page of a user's PDF with qpdf into a VectorPage. Only the worker runs it on users' files.
class VectorPageReader {
public:
    using Bounds = VectorPageBounds;
    // A look at the user's page while qpdf holds it open, once the page has passed the bounds: what else
    // the worker reads off the page's objects is read without parsing the file a second time. `toShown`
    // maps the page's space onto the page as it is shown (points, origin top left, y down), `shown` its
    // size. Must not throw.
    using PageVisit =
        std::function<void(QPDFPageObjectHelper& page, const QTransform& toShown, QSizeF shown)>;

    // Reads page pageIndex (0 is page 1) of the PDF at `path` with qpdf, the file whole in memory. The
    // path is taken as the system gives it (NativePath::fromQString of a queued file's path), so a file
    // name that is not valid UTF-8 on Linux still opens; errors name it by NativePath::toQString.
    // Stream data is copied, never decoded, except for the page's content when it is split over several
    // streams or annotations are flattened into it. Throws PdfError when
    // the file cannot be opened, when qpdf cannot read it (damaged, encrypted, a page tree it does not
    // understand) or has no such page, and when the page shows nothing (an empty visible area); with
    // a hostile cause (PdfCause::FormDrawsItself, FormsNestTooDeep, Inflates) when it breaks `bounds`.
    static VectorPage extract(const std::filesystem::path& path, int pageIndex, const Bounds& bounds = {});
    // The same for a file already read; `shownPath` names it in errors.
    static VectorPage extract(const QByteArray& bytes, const QString& shownPath, int pageIndex,
                              const Bounds& bounds = {});
    // The same, and `visit` called on the page before the VectorPage is written.
    static VectorPage extract(const QByteArray& bytes, const QString& shownPath, int pageIndex,
                              const PageVisit& visit, const Bounds& bounds = {});
};

} // namespace tessavo
