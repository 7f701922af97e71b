#pragma once

#include <QString>
#include <QtGlobal>

namespace tessavo {

// The size of a PDF's first page in points and the document's page count, as the rasteriser reports
// them. Immutable.
class PdfPageSizeInfo {
public:
    PdfPageSizeInfo(double width, double height, qint64 pageCount)
        : _width(width)
        , _height(height)
        , _pageCount(pageCount) {}

    double width() const { return _width; }
    double height() const { return _height; }
    qint64 pageCount() const { return _pageCount; }

    // "PdfPageSizeInfo(width: 595.0, height: 841.8897637795275, rotation: 0, pageCount: 1)": sizes in
    // the shortest decimal that reads back to the same double; whole numbers keep ".0". The rotation is
    // always 0: the engine measures pages as the rasteriser reports them and records no rotation.
    QString toString() const;

    bool operator==(const PdfPageSizeInfo&) const = default;

private:
    double _width;
    double _height;
    qint64 _pageCount;
};

// Whether page 1 is small enough to share a sheet: either side at most 500 points. NaN is not <= 500,
// so a page whose sides are not numbers counts as large.
bool isSmallInvoice(const PdfPageSizeInfo& info);

// Shortest round-trip decimal of a double; a whole number keeps one decimal place (595.0). NaN and the
// infinities are written "NaN", "Infinity" and "-Infinity".
QString shortestDecimal(double value);

} // namespace tessavo
