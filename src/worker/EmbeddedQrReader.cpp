#include "EmbeddedQrReader.h"

#include "QrDecoder.h"
#include "invoices/InvoiceQr.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tessavo {

namespace {

// A form the page draws, with the matrix of its space onto the page as shown.
struct DrawnForm {
    QPDFObjectHandle form;
    QTransform toShown;
};

// Thrown out of qpdf's tokenizer when a content stream holds more than the bound allows.
struct TooManyTokens {};
// Thrown out of qpdf's decoding once a picture's samples are all in: what follows is not needed.
struct SamplesComplete {};

// What a content stream's walk meets: the distinct pictures drawn wholly within the region (`region`
// in the page as shown), at most `most`, and the forms the page draws, at most `mostForms`.
// Each picture is read as the walk meets it (`read`: whether it held the invoice's code), and the walk
// ends at the first that does: the rest of a long content is not worth tokenizing.
struct Gathered {
    QRectF region;
    size_t most = 0;
    std::function<bool(QPDFObjectHandle picture)> read;
    size_t count = 0;
    std::set<QPDFObjGen> seen;
    std::vector<DrawnForm> forms;
    static constexpr size_t mostForms = 32;
};

// Thrown out of qpdf's tokenizer once a picture held the code.
struct CodeFound {};

// Follows the graphics state's matrix through a content stream (q, Q, cm) and notes where each `Do` of
// a picture or a form puts it. Everything else is passed over: a code's picture is drawn by Do.
class DrawingTracker : public QPDFObjectHandle::TokenFilter {
public:
    DrawingTracker(QPDFObjectHandle resources, const QTransform& toShown, qint64& tokensLeft,
                   Gathered& gathered, bool withForms)
        : _xobjects(resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle())
        , _matrix(toShown)
        , _tokensLeft(tokensLeft)
        , _gathered(gathered)
        , _withForms(withForms) {}

    void handleToken(const QPDFTokenizer::Token& token) override {
        if (--_tokensLeft < 0)
            throw TooManyTokens{};
        switch (token.getType()) {
        case QPDFTokenizer::tt_integer:
        case QPDFTokenizer::tt_real:
            _push(std::strtod(token.getValue().c_str(), nullptr));
            return;
        case QPDFTokenizer::tt_name:
            _name = token.getValue();
            return;
        case QPDFTokenizer::tt_word:
            _operator(token.getValue());
            _count = 0;
            _name.clear();
            return;
        default:
            return;
        }
    }

private:
    void _push(double value) {
        if (_count == _numbers.size()) {
            std::rotate(_numbers.begin(), _numbers.begin() + 1, _numbers.end());
            _numbers.back() = value;
        } else {
            _numbers[_count++] = value;
        }
    }

    void _operator(const std::string& word) {
        // States saved beyond any sane depth are counted, not kept: a stream of q alone costs no memory.
        if (word == "q") {
            if (_saved.size() < maxDepth)
                _saved.push_back(_matrix);
            else
                ++_unsaved;
        } else if (word == "Q") {
            if (_unsaved > 0) {
                --_unsaved;
            } else if (!_saved.empty()) {
                _matrix = _saved.back();
                _saved.pop_back();
            }
        } else if (word == "cm" && _count == _numbers.size()) {
            const auto& n = _numbers;
            if (std::all_of(n.begin(), n.end(), [](double v) { return std::isfinite(v); }))
                _matrix = QTransform(n[0], n[1], n[2], n[3], n[4], n[5]) * _matrix;
        } else if (word == "Do" && !_name.empty() && _xobjects.isDictionary()) {
            QPDFObjectHandle object = _xobjects.getKey(_name);
            if (!object.isStream())
                return;
            QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
            if (subtype.isNameAndEquals("/Image")) {
                Gathered& g = _gathered;
                if (g.count < g.most && g.region.contains(_matrix.mapRect(QRectF(0, 0, 1, 1))) &&
                    (!object.isIndirect() || g.seen.insert(object.getObjGen()).second)) {
                    ++g.count;
                    if (g.read(object))
                        throw CodeFound{};
                }
            } else if (subtype.isNameAndEquals("/Form") && _withForms &&
                       _gathered.forms.size() < Gathered::mostForms) {
                QTransform matrix;
                QPDFObjectHandle m = object.getDict().getKey("/Matrix");
                if (m.isMatrix()) {
                    const QPDFObjectHandle::Matrix f = m.getArrayAsMatrix();
                    matrix = QTransform(f.a, f.b, f.c, f.d, f.e, f.f);
                }
                _gathered.forms.push_back({object, matrix * _matrix});
            }
        }
    }

    static constexpr size_t maxDepth = 256;

    QPDFObjectHandle _xobjects;
    QTransform _matrix;
    std::vector<QTransform> _saved;
    qint64 _unsaved = 0;
    std::array<double, 6> _numbers{};
    size_t _count = 0;
    std::string _name;
    qint64& _tokensLeft;
    Gathered& _gathered;
    bool _withForms;
};

// Keeps the first `wanted` bytes of a decoded stream and stops the decoding there.
class SampleCollector : public Pipeline {
public:
    explicit SampleCollector(size_t wanted)
        : Pipeline("picture samples", nullptr)
        , _wanted(wanted) {
        _bytes.reserve(wanted);
    }

    void write(const unsigned char* data, size_t length) override {
        const size_t take = std::min(length, _wanted - _bytes.size());
        _bytes.insert(_bytes.end(), data, data + take);
        if (_bytes.size() == _wanted)
            throw SamplesComplete{};
    }
    void finish() override {}
    bool complete() const { return _bytes.size() == _wanted; }
    const std::vector<unsigned char>& bytes() const { return _bytes; }

private:
    size_t _wanted;
    std::vector<unsigned char> _bytes;
};

std::vector<std::string> filterNames(QPDFObjectHandle filter) {
    if (filter.isName())
        return {filter.getName()};
    std::vector<std::string> names;
    if (filter.isArray()) {
        for (QPDFObjectHandle& item : filter.aitems())
            names.push_back(item.isName() ? item.getName() : std::string());
    }
    return names;
}

// The filters qpdf decodes, a JPEG's only last (it is an image codec, not a stage before one).
bool decodable(const std::vector<std::string>& filters, bool* jpeg) {
    static const std::set<std::string> general = {"/FlateDecode",     "/Fl", "/LZWDecode",      "/LZW",
                                                  "/RunLengthDecode", "/RL", "/ASCIIHexDecode", "/AHx",
                                                  "/ASCII85Decode",   "/A85"};
    *jpeg = false;
    for (size_t i = 0; i < filters.size(); ++i) {
        if (filters[i] == "/DCTDecode" || filters[i] == "/DCT") {
            if (i + 1 != filters.size())
                return false;
            *jpeg = true;
        } else if (!general.count(filters[i])) {
            return false;
        }
    }
    return true;
}

// Whether a JPEG's frame header says what the picture's dictionary does: libjpeg sizes its buffers by
// the frame header, so a stream that claims a larger frame is not decoded at all.
bool jpegFrameIs(const Buffer& data, int width, int height, int components) {
    const unsigned char* p = data.getBuffer();
    const size_t size = data.getSize();
    size_t at = 2;
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    while (at + 4 <= size) {
        if (p[at] != 0xFF)
            return false;
        const unsigned char marker = p[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const size_t length = size_t(p[at + 2]) << 8 | p[at + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 10 > size)
                return false;
            const int frameHeight = p[at + 5] << 8 | p[at + 6];
            const int frameWidth = p[at + 7] << 8 | p[at + 8];
            return frameWidth == width && frameHeight == height && p[at + 9] == components;
        }
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

// A colour space's grey levels: the components a sample has, and for an indexed one its palette.
struct Colours {
    int components = 0; // 0: not one read here
    std::vector<uchar> palette;
};

int deviceComponents(QPDFObjectHandle space) {
    if (space.isNameAndEquals("/DeviceGray") || space.isNameAndEquals("/G"))
        return 1;
    if (space.isNameAndEquals("/DeviceRGB") || space.isNameAndEquals("/RGB"))
        return 3;
    if (space.isArray() && space.getArrayNItems() >= 2) {
        QPDFObjectHandle family = space.getArrayItem(0);
        if (family.isNameAndEquals("/CalGray"))
            return 1;
        if (family.isNameAndEquals("/CalRGB"))
            return 3;
        if (family.isNameAndEquals("/ICCBased") && space.getArrayItem(1).isStream()) {
            QPDFObjectHandle n = space.getArrayItem(1).getDict().getKey("/N");
            if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3))
                return int(n.getIntValue());
        }
    }
    return 0;
}

uchar luma(uint red, uint green, uint blue) {
    return uchar((red * 77 + green * 150 + blue * 29) >> 8);
}

Colours coloursOf(QPDFObjectHandle space, const EmbeddedQrReader::Bounds& bounds) {
    if (const int components = deviceComponents(space))
        return {components, {}};
    if (!space.isArray() || space.getArrayNItems() != 4 ||
        !(space.getArrayItem(0).isNameAndEquals("/Indexed") || space.getArrayItem(0).isNameAndEquals("/I")))
        return {};
    const int base = deviceComponents(space.getArrayItem(1));
    QPDFObjectHandle hival = space.getArrayItem(2);
    if (base == 0 || !hival.isInteger() || hival.getIntValue() < 0 || hival.getIntValue() > 255)
        return {};
    const size_t entries = size_t(hival.getIntValue()) + 1;
    std::string table;
    QPDFObjectHandle lookup = space.getArrayItem(3);
    if (lookup.isString()) {
        table = lookup.getStringValue();
    } else if (lookup.isStream()) {
        if (lookup.getDict().getKey("/Length").isInteger() &&
            lookup.getDict().getKey("/Length").getIntValue() > bounds.streamBytes)
            return {};
        SampleCollector collector(entries * size_t(base));
        try {
            lookup.pipeStreamData(&collector, nullptr, 0, qpdf_dl_generalized, true, false);
        } catch (const SamplesComplete&) {
        }
        table.assign(collector.bytes().begin(), collector.bytes().end());
    }
    if (table.size() < entries * size_t(base))
        return {};
    Colours colours{1, std::vector<uchar>(256)};
    for (size_t i = 0; i < 256; ++i) {
        const size_t entry = std::min(i, entries - 1) * size_t(base);
        const auto at = [&](size_t k) { return uint(uchar(table[entry + k])); };
        colours.palette[i] = base == 1 ? uchar(at(0)) : luma(at(0), at(1), at(2));
    }
    return colours;
}

// The /Decode array's pairs, one for each component, [0 1] each where it gives none usable.
std::vector<double> decodeRanges(QPDFObjectHandle decode, int components) {
    std::vector<double> ranges;
    if (decode.isArray() && decode.getArrayNItems() == 2 * components) {
        for (QPDFObjectHandle& item : decode.aitems()) {
            if (item.isNumber() && std::isfinite(item.getNumericValue()))
                ranges.push_back(item.getNumericValue());
        }
    }
    if (ranges.size() == size_t(2 * components))
        return ranges;
    ranges.clear();
    for (int i = 0; i < components; ++i)
        ranges.insert(ranges.end(), {0.0, 1.0});
    return ranges;
}

uint sampleAt(const unsigned char* row, qint64 index, int bits) {
    if (bits == 8)
        return row[index];
    const qint64 bit = index * bits;
    const int shift = 8 - bits - int(bit & 7);
    return (uint(row[bit >> 3]) >> shift) & ((1u << bits) - 1);
}

// The picture's grey levels, or a null image when it is not one read here.
QImage greyPicture(QPDFObjectHandle picture, const EmbeddedQrReader::Bounds& bounds) {
    QPDFObjectHandle dict = picture.getDict();
    QPDFObjectHandle w = dict.getKey("/Width");
    QPDFObjectHandle h = dict.getKey("/Height");
    if (!w.isInteger() || !h.isInteger())
        return {};
    // A QR code has 21 modules a side at least; a code's picture is square but for a pixel or two.
    const long long width = w.getIntValue();
    const long long height = h.getIntValue();
    const long long longer = std::max(width, height);
    if (std::min(width, height) < 21 || longer > bounds.side || std::abs(width - height) * 8 > longer)
        return {};
    const bool mask = dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue();
    QPDFObjectHandle bpc = dict.getKey("/BitsPerComponent");
    const int bits = mask ? 1 : bpc.isInteger() ? int(bpc.getIntValue()) : 0;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
        return {};
    const Colours colours = mask ? Colours{1, {}} : coloursOf(dict.getKey("/ColorSpace"), bounds);
    if (colours.components == 0)
        return {};

    bool jpeg = false;
    if (!decodable(filterNames(dict.getKey("/Filter")), &jpeg))
        return {};
    QPDFObjectHandle length = dict.getKey("/Length");
    if (length.isInteger() && length.getIntValue() > bounds.streamBytes)
        return {};
    if (jpeg) {
        const std::shared_ptr<Buffer> raw = picture.getRawStreamData();
        if (qint64(raw->getSize()) > bounds.streamBytes ||
            !jpegFrameIs(*raw, int(width), int(height), colours.components) || bits != 8)
            return {};
    }

    const qint64 rowBytes = (width * colours.components * bits + 7) / 8;
    SampleCollector samples(size_t(rowBytes * height));
    try {
        picture.pipeStreamData(&samples, nullptr, 0, qpdf_dl_all, true, false);
    } catch (const SamplesComplete&) {
    }
    // A short stream is a damaged picture: what a viewer makes of its missing rows is its own guess.
    if (!samples.complete())
        return {};

    const int components = mask || !colours.palette.empty() ? 1 : colours.components;
    const std::vector<double> ranges =
        colours.palette.empty() ? decodeRanges(dict.getKey("/Decode"), components) : std::vector<double>{};
    const double top = double((1u << bits) - 1);
    const auto level = [&](uint sample, int component) {
        const double low = ranges[size_t(2 * component)];
        const double high = ranges[size_t(2 * component + 1)];
        return std::clamp(low + sample * (high - low) / top, 0.0, 1.0);
    };
    QImage grey(int(width), int(height), QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = samples.bytes().data() + y * rowBytes;
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (!colours.palette.empty()) {
                out[x] = colours.palette[sampleAt(row, x, bits)];
            } else if (mask) {
                // A mask paints where its sample decodes to 0, in the fill colour: ink on the paper.
                out[x] = level(sampleAt(row, x, 1), 0) < 0.5 ? 0 : 255;
            } else if (components == 1) {
                out[x] = uchar(std::lround(255 * level(sampleAt(row, x, bits), 0)));
            } else {
                const auto channel = [&](int c) {
                    return uint(std::lround(255 * level(sampleAt(row, qint64(x) * 3 + c, bits), c)));
                };
                out[x] = luma(channel(0), channel(1), channel(2));
            }
        }
    }
    return grey;
}

// The picture on white paper with a quiet zone round it, made large enough that a code of one pixel a
// module has modules of several: zxing finds a code's pattern only among a few pixels a module and
// only with paper round it, and pictures of codes are drawn edge to edge.
QImage onQuietPaper(const QImage& grey) {
    const int longer = std::max(grey.width(), grey.height());
    const int factor = std::clamp((160 + longer - 1) / longer, 1, 8);
    const int margin = longer * factor / 5 + 2 * factor;
    QImage paper(grey.width() * factor + 2 * margin, grey.height() * factor + 2 * margin,
                 QImage::Format_Grayscale8);
    paper.fill(255);
    for (int y = 0; y < grey.height() * factor; ++y) {
        const uchar* in = grey.constScanLine(y / factor);
        uchar* out = paper.scanLine(margin + y) + margin;
        for (int x = 0; x < grey.width() * factor; ++x)
            out[x] = in[x / factor];
    }
    return paper;
}

QString readPayload(QPDFPageObjectHelper& page, const QTransform& toShown, const QRectF& region,
                    const EmbeddedQrReader::Bounds& bounds) {
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    // Most pages that draw no XObject at all are told by their resources, without reading their content.
    QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
    if (!xobjects.isDictionary() || xobjects.getKeys().empty())
        return {};
    QString payload;
    const auto read = [&](QPDFObjectHandle picture) {
        if (!payload.isEmpty())
            return true;
        const QImage grey = greyPicture(picture, bounds);
        if (grey.isNull())
            return false;
        for (const QString& text : QrDecoder::decode(onQuietPaper(grey), {}, QrDecoder::Search::Picture)) {
            if (!InvoiceQr::read(text).isEmpty()) {
                payload = text;
                return true;
            }
        }
        return false;
    };
    qint64 tokensLeft = bounds.contentTokens;
    // Within the region, with a point to spare for rounding: what a search of the region would see.
    Gathered gathered{region.adjusted(-1, -1, 1, 1), size_t(std::max(bounds.pictures, 0)), read, 0, {}, {}};
    try {
        {
            DrawingTracker tracker(resources, toShown, tokensLeft, gathered, true);
            page.filterContents(&tracker);
        }
        // One level of forms: where issuers put a code in a form, it is the page's own. A form drawn in
        // several places is read for each (its pictures are in each); the token bound covers them all.
        const std::vector<DrawnForm> forms = std::move(gathered.forms);
        for (const DrawnForm& drawn : forms) {
            QPDFObjectHandle form = drawn.form;
            QPDFObjectHandle own = form.getDict().getKey("/Resources");
            DrawingTracker tracker(own.isDictionary() ? own : resources, drawn.toShown, tokensLeft, gathered,
                                   false);
            QPDFPageObjectHelper(form).filterContents(&tracker);
        }
    } catch (const CodeFound&) {
    }
    return payload;
}

} // namespace

QString EmbeddedQrReader::invoicePayload(QPDFPageObjectHelper& page, const QTransform& toShown,
                                         const QRectF& region, const Bounds& bounds) {
    // The page is the user's: whatever qpdf, the JPEG decoder or the bounds throw while reading it, the
    // answer is that it gave no code here, and the render is searched as it was before.
    try {
        return readPayload(page, toShown, region, bounds);
    } catch (...) {
        return {};
    }
}

} // namespace tessavo
