#include "protocol/PageImage.h"

#include <QtEndian>

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace tessavo {

namespace {

// A zlib stream fed row by row. Nothing the size of the whole image is allocated: fresh multi-megabyte
// buffers cost more in page faults than the compression of a mostly blank page itself.
//
// ISA-L's fastest level with matches: on the benchmarks' page renders it is close to twenty times as
// fast as zlib's fastest (level 1, matching runs only), with streams about 4 % larger. zlib took a
// quarter of a raster run's time; libdeflate's whole-buffer compression took half again as long as zlib.
class FlateWriter {
public:
    FlateWriter()
        : _state(std::make_unique<isal_zstream>())
        , _levelBuffer(ISAL_DEF_LVL1_DEFAULT) {
        isal_deflate_init(_state.get());
        _state->level = 1;
        _state->level_buf = _levelBuffer.data();
        _state->level_buf_size = uint32_t(_levelBuffer.size());
        _state->gzip_flag = IGZIP_ZLIB; // header and Adler-32 trailer: a PDF's /FlateDecode stream
        _state->flush = NO_FLUSH;
        _out.resize(64 * 1024);
    }
    FlateWriter(const FlateWriter&) = delete;
    FlateWriter& operator=(const FlateWriter&) = delete;

    void write(const uchar* data, size_t size) { run(data, size, false); }

    QByteArray finish() {
        run(nullptr, 0, true);
        _out.truncate(qsizetype(_state->total_out));
        // Up to 40 images wait in memory for their batch; keep none of the spare capacity.
        _out.squeeze();
        return std::move(_out);
    }

private:
    void run(const uchar* data, size_t size, bool last) {
        _state->next_in = const_cast<uint8_t*>(data);
        _state->avail_in = uint32_t(size);
        _state->end_of_stream = last ? 1 : 0;
        for (;;) {
            const uint32_t written = _state->total_out;
            if (written == uint32_t(_out.size()))
                _out.resize(_out.size() * 2);
            _state->next_out = reinterpret_cast<uint8_t*>(_out.data()) + written;
            _state->avail_out = uint32_t(_out.size()) - written;
            if (isal_deflate(_state.get()) != COMP_OK)
                throw std::bad_alloc();
            if (last ? _state->internal_state.state == ZSTATE_END : _state->avail_in == 0)
                return;
        }
    }

    std::unique_ptr<isal_zstream> _state; // large (its window and hash table): kept off the stack
    std::vector<uint8_t> _levelBuffer;
    QByteArray _out;
};

// One row of pixels into its R, G, B bytes and its alpha bytes. Four pixels make three words of colour
// and one of alpha: a quarter of the stores of a byte at a time, on the hottest loop of a raster run
// after the render itself.
void splitRow(const QRgb* in, int width, uchar* rgbOut, uchar* alphaOut) {
    int x = 0;
    for (; x + 4 <= width; x += 4, rgbOut += 12, alphaOut += 4) {
        // R | G << 8 | B << 16: the pixel's colour in the order the plane stores it.
        const quint32 c0 = qbswap(quint32(in[x])) >> 8;
        const quint32 c1 = qbswap(quint32(in[x + 1])) >> 8;
        const quint32 c2 = qbswap(quint32(in[x + 2])) >> 8;
        const quint32 c3 = qbswap(quint32(in[x + 3])) >> 8;
        qToLittleEndian(c0 | c1 << 24, rgbOut);
        qToLittleEndian(c1 >> 8 | c2 << 16, rgbOut + 4);
        qToLittleEndian(c2 >> 16 | c3 << 8, rgbOut + 8);
        qToLittleEndian(quint32(in[x]) >> 24 | (quint32(in[x + 1]) >> 24) << 8 |
                            (quint32(in[x + 2]) >> 24) << 16 | (quint32(in[x + 3]) >> 24) << 24,
                        alphaOut);
    }
    for (; x < width; ++x) {
        const QRgb pixel = in[x];
        *rgbOut++ = uchar(qRed(pixel));
        *rgbOut++ = uchar(qGreen(pixel));
        *rgbOut++ = uchar(qBlue(pixel));
        *alphaOut++ = uchar(qAlpha(pixel));
    }
}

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
    // Whole rows of about 128 kB at a time: fed a row at a time, ISA-L compresses ten times slower and
    // less well. A block, not the whole plane, so that no multi-megabyte buffer is touched afresh.
    constexpr size_t blockBytes = 128 * 1024;
    const size_t rgbRowBytes = size_t(width) * 3;
    const int rowsPerBlock = int(std::clamp<size_t>(blockBytes / rgbRowBytes, 1, size_t(height)));
    std::vector<uchar> rgbBlock(rgbRowBytes * size_t(rowsPerBlock));
    std::vector<uchar> alphaBlock(size_t(width) * size_t(rowsPerBlock));
    FlateWriter rgb;
    FlateWriter alpha;
    for (int top = 0; top < height; top += rowsPerBlock) {
        const int rows = std::min(rowsPerBlock, height - top);
        for (int row = 0; row < rows; ++row)
            splitRow(reinterpret_cast<const QRgb*>(argb.constScanLine(top + row)), width,
                     rgbBlock.data() + rgbRowBytes * size_t(row), alphaBlock.data() + size_t(width) * size_t(row));
        rgb.write(rgbBlock.data(), rgbRowBytes * size_t(rows));
        alpha.write(alphaBlock.data(), size_t(width) * size_t(rows));
    }
    result._width = width;
    result._height = height;
    result._rgbFlate = rgb.finish();
    result._alphaFlate = alpha.finish();
    return result;
}

} // namespace tessavo
