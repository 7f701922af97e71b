#pragma once

#include <QByteArray>
#include <QImage>

namespace tessavo {

// A rendered page kept the way a PDF embeds it: 8-bit RGB samples and a separate 8-bit alpha plane,
// each compressed losslessly with Flate (zlib). It plays the part of the PNG file of a page render
// without the PNG encode and decode around it; pixel size and transparency are kept exactly.
class PageImage {
public:
    PageImage() = default;

    // Splits a rendered image (any format; straight, not premultiplied, alpha is taken) into the two
    // planes and compresses them. A null image gives a null PageImage.
    static PageImage encode(const QImage& image);
    // Planes compressed elsewhere (by a PDF worker). A side of 0 or less gives a null PageImage.
    static PageImage fromPlanes(int width, int height, QByteArray rgbFlate, QByteArray alphaFlate);

    // The pixels again, as Format_ARGB32. A null image when the planes do not inflate to exactly
    // width x height pixels.
    QImage decode() const;

    bool isNull() const { return _width <= 0 || _height <= 0; }
    int width() const { return _width; }
    int height() const { return _height; }
    // zlib streams: rows top to bottom, 3 bytes per pixel (R, G, B) and 1 byte per pixel (alpha).
    const QByteArray& rgbFlate() const { return _rgbFlate; }
    const QByteArray& alphaFlate() const { return _alphaFlate; }

private:
    int _width = 0;
    int _height = 0;
    QByteArray _rgbFlate;
    QByteArray _alphaFlate;
};

} // namespace tessavo
