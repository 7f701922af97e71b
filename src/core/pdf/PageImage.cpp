#include "pdf/PageImage.h"

#include <zlib.h>

#include <vector>

namespace tessavo {

namespace {

// Level 1: page renders are mostly long runs of one colour, where the fast level compresses almost
// as well as the default and takes a fraction of the time (measured by bench/tessavo-bench).
constexpr int compressionLevel = 1;

QByteArray deflateBytes(const uchar* data, size_t size) {
    z_stream stream{};
    if (deflateInit(&stream, compressionLevel) != Z_OK)
        throw std::bad_alloc();
    QByteArray out;
    out.resize(qsizetype(deflateBound(&stream, uLong(size))));
    stream.next_in = const_cast<uchar*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const auto written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::bad_alloc();
    out.truncate(written);
    // truncate() keeps the capacity of the bound; up to 40 images wait in memory for their batch.
    out.squeeze();
    return out;
}

bool inflateInto(const QByteArray& in, uchar* out, size_t size) {
    uLongf outSize = uLongf(size);
    return uncompress(out, &outSize, reinterpret_cast<const Bytef*>(in.constData()), uLong(in.size())) ==
               Z_OK &&
           outSize == size;
}

} // namespace

PageImage PageImage::encode(const QImage& image) {
    PageImage result;
    if (image.isNull())
        return result;
    const QImage argb =
        image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<uchar> rgb(pixels * 3);
    std::vector<uchar> alpha(pixels);
    uchar* rgbOut = rgb.data();
    uchar* alphaOut = alpha.data();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            *rgbOut++ = uchar(qRed(pixel));
            *rgbOut++ = uchar(qGreen(pixel));
            *rgbOut++ = uchar(qBlue(pixel));
            *alphaOut++ = uchar(qAlpha(pixel));
        }
    }
    result._width = width;
    result._height = height;
    result._rgbFlate = deflateBytes(rgb.data(), rgb.size());
    result._alphaFlate = deflateBytes(alpha.data(), alpha.size());
    return result;
}

QImage PageImage::decode() const {
    if (isNull())
        return {};
    const size_t pixels = size_t(_width) * size_t(_height);
    std::vector<uchar> rgb(pixels * 3);
    std::vector<uchar> alpha(pixels);
    if (!inflateInto(_rgbFlate, rgb.data(), rgb.size()) ||
        !inflateInto(_alphaFlate, alpha.data(), alpha.size()))
        return {};
    QImage image(_width, _height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const uchar* rgbIn = rgb.data();
    const uchar* alphaIn = alpha.data();
    for (int y = 0; y < _height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < _width; ++x, rgbIn += 3)
            line[x] = qRgba(rgbIn[0], rgbIn[1], rgbIn[2], *alphaIn++);
    }
    return image;
}

} // namespace tessavo
