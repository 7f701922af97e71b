#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// Photos and scans made in the tests.
namespace tessavo::testing {

// Blue, with a red block in the top-left corner: where it ends up shows how the picture was turned.
QImage picture(QSize size, double dpiX = 96, double dpiY = 96);
// `image` in `format` ("PNG", "JPEG", "BMP", ...) at quality 95.
QByteArray encode(const QImage& image, const char* format);
// An EXIF block carrying only the orientation, placed after the JPEG's first marker.
QByteArray withOrientation(QByteArray jpeg, int orientation);
// A small JPEG whose frame header claims `width` x `height` pixels.
QByteArray jpegClaiming(quint16 width, quint16 height);
// An uncompressed grey TIFF of 4 x 4 pixels a page, one page per value in `greys`.
QByteArray multiPageTiff(const QList<quint8>& greys);

} // namespace tessavo::testing
