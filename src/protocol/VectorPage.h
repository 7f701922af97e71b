#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>

#include <filesystem>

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

// One page of a user's PDF kept as vectors, ready to be placed on a sheet without parsing the user's
// file again: a one-page PDF written by qpdf whose page is [0 0 width height] and whose only content
// draws one form XObject, formName, that holds the page. The form shows exactly what a viewer shows of
// the page: its CropBox (within the MediaBox), turned by its /Rotate and scaled by its /UserUnit, with
// the annotations that print (stamps, seals, signatures) flattened into it; fonts, images and
// transparency are copied as they are, each once.
class VectorPage {
public:
    // The name of the form in the page's /XObject resources.
    static constexpr char formName[] = "/Page";
    using Bounds = VectorPageBounds;

    VectorPage() = default;
    // A page extracted elsewhere (a worker process): its PDF and the size that extract() recorded.
    VectorPage(QByteArray pdf, QSizeF size)
        : _pdf(std::move(pdf))
        , _size(size) {}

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

    bool isNull() const { return _pdf.isEmpty(); }
    const QByteArray& pdf() const { return _pdf; }
    // The visible size in points after /Rotate and /UserUnit: the page's size in the PDF above.
    QSizeF size() const { return _size; }
    // The pixel size of the page's 2x render (points x 2, truncated), from which the fit rule places
    // it: the box is the one the raster image of the same page takes.
    QSize pixelSize() const;

private:
    QByteArray _pdf;
    QSizeF _size;
};

} // namespace tessavo
