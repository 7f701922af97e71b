#include "protocol/PageImage.h"

#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

#include <new>
#include <vector>

namespace tessavo {

namespace {

// Level 1: page renders are mostly long runs of one colour, where the fast level compresses almost
// as well as the default and takes a fraction of the time (measured by bench/tessavo-bench). Matching
// runs only (Z_RLE) is faster again and, on invoices, smaller: 45 kB instead of 55 kB for a small
// invoice's planes, 6.8 ms instead of 8.9 ms.
constexpr int compressionLevel = 1;
constexpr int windowBits = 15;
constexpr int memoryLevel = 8;
// The zlib header of a stream of 32 KiB windows made at the fastest level, as zlib writes it.
constexpr char zlibHeader[] = {0x78, 0x01};

// A zlib stream fed row by row. Nothing the size of the whole image is allocated: fresh multi-megabyte
// buffers cost more in page faults than the compression of a mostly blank page itself. zlib deflates
// and libdeflate takes the checksum: zlib's own Adler-32, a byte at a time, was a quarter of zlib's
// time on a page render (perf on a raster run); libdeflate's is vectorized. Its whole-buffer
// compression is no match for zlib's run matching on these pages: it took half again as long.
class FlateWriter {
public:
    FlateWriter() {
        // Raw deflate: the header and the checksum are written here.
        if (deflateInit2(&_stream, compressionLevel, Z_DEFLATED, -windowBits, memoryLevel, Z_RLE) != Z_OK)
            throw std::bad_alloc();
        _out.resize(64 * 1024);
        std::memcpy(_out.data(), zlibHeader, sizeof zlibHeader);
    }
    ~FlateWriter() { deflateEnd(&_stream); }
    FlateWriter(const FlateWriter&) = delete;
    FlateWriter& operator=(const FlateWriter&) = delete;

    void write(const uchar* data, size_t size) {
        _adler = libdeflate_adler32(_adler, data, size);
        run(data, size, Z_NO_FLUSH);
    }

    QByteArray finish() {
        run(nullptr, 0, Z_FINISH);
        _out.truncate(qsizetype(sizeof zlibHeader + _stream.total_out));
        char trailer[4];
        qToBigEndian(quint32(_adler), trailer);
        _out.append(trailer, sizeof trailer);
        // Up to 40 images wait in memory for their batch; keep none of the spare capacity.
        _out.squeeze();
        return std::move(_out);
    }

private:
    void run(const uchar* data, size_t size, int flush) {
        _stream.next_in = const_cast<uchar*>(data);
        _stream.avail_in = uInt(size);
        for (;;) {
            const uLong written = sizeof zlibHeader + _stream.total_out;
            if (written == uLong(_out.size()))
                _out.resize(_out.size() * 2);
            _stream.next_out = reinterpret_cast<Bytef*>(_out.data()) + written;
            _stream.avail_out = uInt(uLong(_out.size()) - written);
            const int status = deflate(&_stream, flush);
            if (status == Z_STREAM_END)
                return;
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw std::bad_alloc();
            if (flush == Z_NO_FLUSH && _stream.avail_in == 0)
                return;
        }
    }

    z_stream _stream{};
    uint32_t _adler = 1;
    QByteArray _out;
};

// A zlib stream read back in rows of a fixed length.
class FlateReader {
public:
    explicit FlateReader(const QByteArray& data) {
        _stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        _stream.avail_in = uInt(data.size());
        _ok = inflateInit(&_stream) == Z_OK;
    }
    ~FlateReader() {
        if (_ok)
            inflateEnd(&_stream);
    }
    FlateReader(const FlateReader&) = delete;
    FlateReader& operator=(const FlateReader&) = delete;

    // Fills `row` completely, or says it could not.
    bool read(uchar* row, size_t size) {
        if (!_ok)
            return false;
        _stream.next_out = row;
        _stream.avail_out = uInt(size);
        while (_stream.avail_out > 0) {
            const int status = inflate(&_stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END)
                return _stream.avail_out == 0;
            if (status != Z_OK)
                return false;
        }
        return true;
    }

private:
    z_stream _stream{};
    bool _ok = false;
};

} // namespace

PageImage PageImage::fromPlanes(int width, int height, QByteArray rgbFlate, QByteArray alphaFlate) {
    PageImage result;
    if (width <= 0 || height <= 0)
        return result;
    result._width = width;
    result._height = height;
    result._rgbFlate = std::move(rgbFlate);
    result._alphaFlate = std::move(alphaFlate);
    return result;
}

QImage PageImage::decode() const {
    if (isNull())
        return {};
    QImage image(_width, _height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    std::vector<uchar> rgbRow(size_t(_width) * 3);
    std::vector<uchar> alphaRow(static_cast<size_t>(_width));
    FlateReader rgb(_rgbFlate);
    FlateReader alpha(_alphaFlate);
    for (int y = 0; y < _height; ++y) {
        if (!rgb.read(rgbRow.data(), rgbRow.size()) || !alpha.read(alphaRow.data(), alphaRow.size()))
            return {};
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uchar* rgbIn = rgbRow.data();
        for (int x = 0; x < _width; ++x, rgbIn += 3)
            line[x] = qRgba(rgbIn[0], rgbIn[1], rgbIn[2], alphaRow[size_t(x)]);
    }
    return image;
}

PageImage PageImage::encode(const QImage& image) {
    PageImage result;
    if (image.isNull())
        return result;
    const QImage argb =
        image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    std::vector<uchar> rgbRow(size_t(width) * 3);
    std::vector<uchar> alphaRow(static_cast<size_t>(width));
    FlateWriter rgb;
    FlateWriter alpha;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* rgbOut = rgbRow.data();
        uchar* alphaOut = alphaRow.data();
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            *rgbOut++ = uchar(qRed(pixel));
            *rgbOut++ = uchar(qGreen(pixel));
            *rgbOut++ = uchar(qBlue(pixel));
            *alphaOut++ = uchar(qAlpha(pixel));
        }
        rgb.write(rgbRow.data(), rgbRow.size());
        alpha.write(alphaRow.data(), alphaRow.size());
    }
    result._width = width;
    result._height = height;
    result._rgbFlate = rgb.finish();
    result._alphaFlate = alpha.finish();
    return result;
}

} // namespace tessavo
