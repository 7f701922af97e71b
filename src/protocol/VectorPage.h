#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>

namespace tessavo {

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

    VectorPage() = default;
    // A page read by a worker (VectorPageReader): its PDF and the visible size it recorded.
    VectorPage(QByteArray pdf, QSizeF size)
        : _pdf(std::move(pdf))
        , _size(size) {}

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
