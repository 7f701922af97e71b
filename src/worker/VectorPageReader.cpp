#include "VectorPageReader.h"

#include "protocol/NativePath.h"
#include "protocol/PdfError.h"
#include "protocol/RenderSize.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Constants.h>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <qpdf/Pl_Discard.hh>

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <set>
#include <string>

namespace tessavo {

namespace {

// The whole file, read through the path as the system gives it (qpdf's own char path is UTF-8 on
// Windows). In memory, qpdf's many small reads cost no system call each.
std::string readFile(const std::filesystem::path& path, const QString& shownPath) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PdfError(PdfCause::Missing, QStringLiteral("cannot open the file (missing or not readable)"),
                       shownPath);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::string bytes;
    if (size >= 0) {
        bytes.resize(size_t(size));
        in.read(bytes.data(), size);
    }
    if (size < 0 || !in)
        throw PdfError(PdfCause::ReadFailed, QStringLiteral("cannot read the file"), shownPath);
    return bytes;
}

struct Area {
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;

    double width() const { return right - left; }
    double height() const { return top - bottom; }
    bool isEmpty() const { return !(width() > 0 && height() > 0); }
};

// A page box as viewers read it: four numbers, corners in either order. Anything else is empty.
Area readBox(QPDFObjectHandle box) {
    if (!box.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    return Area{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                std::max(r.lly, r.ury)};
}

// What the raster path shows of the page (PDFium's rule): the CropBox clipped to the MediaBox; a
// missing or empty CropBox shows the MediaBox, a missing or empty MediaBox is US Letter.
Area visibleArea(QPDFPageObjectHelper& page) {
    Area media = readBox(page.getAttribute("/MediaBox", false));
    if (media.isEmpty())
        media = Area{0, 0, 612, 792};
    const Area crop = readBox(page.getAttribute("/CropBox", false));
    if (crop.isEmpty())
        return media;
    return Area{std::max(crop.left, media.left), std::max(crop.bottom, media.bottom),
                std::min(crop.right, media.right), std::min(crop.top, media.top)};
}

// Clockwise quarter turns of /Rotate as viewers take it: a multiple of 90 (else rounded toward zero
// to one), any sign.
int quarterTurns(QPDFPageObjectHelper& page) {
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (!rotate.isNumber())
        return 0;
    const double degrees = std::trunc(rotate.getNumericValue());
    if (!std::isfinite(degrees) || std::abs(degrees) > 1e9)
        return 0;
    const int turns = int(std::fmod(std::trunc(degrees / 90), 4));
    return turns < 0 ? turns + 4 : turns;
}

double userUnit(QPDFPageObjectHelper& page) {
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    if (!unit.isNumber())
        return 1;
    const double value = unit.getNumericValue();
    return std::isfinite(value) && value > 0 ? value : 1;
}

// The form's /Matrix: the visible area, turned clockwise `turns` quarter turns and scaled by `unit`, onto
// [0 0 width height].
QPDFObjectHandle::Matrix pageMatrix(const Area& area, int turns, double unit) {
    const double u = unit;
    switch (turns) {
    case 1:
        return {0, -u, u, 0, -u * area.bottom, u * area.right};
    case 2:
        return {-u, 0, 0, -u, u * area.right, u * area.top};
    case 3:
        return {0, u, -u, 0, u * area.top, -u * area.left};
    default:
        return {u, 0, 0, u, -u * area.left, -u * area.bottom};
    }
}

// Makes `page` the document's only page, its inherited attributes its own, so that annotation flattening
// visits one page however many the file holds.
void keepOnlyPage(QPDF& pdf, QPDFPageObjectHelper& page) {
    QPDFObjectHandle dict = page.getObjectHandle();
    for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
        QPDFObjectHandle value = page.getAttribute(key, false);
        if (!value.isNull())
            dict.replaceKey(key, value);
    }
    QPDFObjectHandle pages = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    pages.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    pages.replaceKey("/Kids", QPDFObjectHandle::newArray({dict}));
    pages.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    dict.replaceKey("/Parent", pages);
    pdf.getRoot().replaceKey("/Pages", pages);
    pdf.updateAllPagesCache();
}

bool hasAnnotations(QPDFPageObjectHelper& page) {
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    return annots.isArray() && annots.getArrayNItems() > 0;
}

// `object` of the user's document, copied into `out`. qpdf copies indirect objects only; direct
// dictionaries and arrays (a page's /Resources often is one) are rebuilt around them.
QPDFObjectHandle copyInto(QPDF& out, QPDFObjectHandle object) {
    if (object.isIndirect())
        return out.copyForeignObject(object);
    if (object.isDictionary()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
        for (auto& [key, value] : object.ditems())
            copy.replaceKey(key, copyInto(out, value));
        return copy;
    }
    if (object.isArray()) {
        QPDFObjectHandle copy = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle& item : object.aitems())
            copy.appendItem(copyInto(out, item));
        return copy;
    }
    return object.shallowCopy();
}

// Thrown by StreamMeter when a stream inflates beyond its bound.
struct InflatesTooFar {
    qint64 bound;
};

// Counts the decoded bytes that pass through it and stops them at a bound: a Flate bomb is stopped
// after `bound` bytes, not when it has taken all memory.
class StreamMeter : public Pipeline {
public:
    StreamMeter(const char* name, Pipeline* to, qint64 bound)
        : Pipeline(name, to)
        , _bound(bound) {}

    void write(const unsigned char* data, size_t length) override {
        _count += qint64(length);
        if (_count > _bound)
            throw InflatesTooFar{_bound};
        if (getNext(true))
            getNext()->write(data, length);
    }
    void finish() override {
        if (getNext(true))
            getNext()->finish();
    }
    qint64 count() const { return _count; }

private:
    qint64 _bound;
    qint64 _count = 0;
};

QString mebibytes(qint64 bytes) {
    return QStringLiteral("%1 MiB").arg(bytes >> 20);
}

QString inflationCause(qint64 bound) {
    return QStringLiteral("a stream of the page inflates to more than %1").arg(mebibytes(bound));
}

// Walks what the page draws through its resources (forms, tiling patterns, soft masks, Type 3 glyphs)
// and refuses a page where one of them draws itself, directly or through others, or where they nest
// deeper than the bound. Each object is walked once, so a page that uses one form many times costs
// no more than one that uses it once.
class DrawingWalk {
public:
    DrawingWalk(const QString& shownPath, int nesting)
        : _shownPath(shownPath)
        , _nesting(nesting) {}

    void resources(QPDFObjectHandle resources) {
        if (!resources.isDictionary())
            return;
        for (const char* category : {"/XObject", "/Pattern"}) {
            QPDFObjectHandle entries = resources.getKey(category);
            if (!entries.isDictionary())
                continue;
            for (auto& [name, entry] : entries.ditems()) {
                if (entry.isStream())
                    drawing(entry);
            }
        }
        QPDFObjectHandle states = resources.getKey("/ExtGState");
        if (states.isDictionary()) {
            for (auto& [name, state] : states.ditems()) {
                QPDFObjectHandle mask = state.isDictionary() ? state.getKey("/SMask") : QPDFObjectHandle();
                if (mask.isDictionary() && mask.getKey("/G").isStream())
                    drawing(mask.getKey("/G"));
            }
        }
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (fonts.isDictionary()) {
            for (auto& [name, font] : fonts.ditems()) {
                if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type3"))
                    drawing(font);
            }
        }
    }

private:
    // A form, a tiling pattern or a Type 3 font: something whose drawing uses resources of its own.
    void drawing(QPDFObjectHandle object) {
        const QPDFObjGen id = object.getObjGen();
        const bool indirect = object.isIndirect();
        if (indirect && _done.count(id))
            return;
        if (indirect && _open.count(id))
            throw PdfError(PdfCause::FormDrawsItself,
                           QStringLiteral("a form of the page draws itself (object %1)").arg(id.getObj()),
                           _shownPath);
        if (_depth >= _nesting)
            throw PdfError(PdfCause::FormsNestTooDeep,
                           QStringLiteral("the page's forms nest more than %1 deep").arg(_nesting),
                           _shownPath);
        if (indirect)
            _open.insert(id);
        ++_depth;
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
        resources(dict.getKey("/Resources"));
        --_depth;
        if (indirect) {
            _open.erase(id);
            _done.insert(id);
        }
    }

    const QString& _shownPath;
    const int _nesting;
    int _depth = 0;
    std::set<QPDFObjGen> _open;
    std::set<QPDFObjGen> _done;
};

// Decodes every stream of `out` that qpdf can decode without loss (Flate, LZW, RunLength, ASCII) into a
// meter and refuses the page when one, or all together, inflate beyond the bounds. Image codecs (DCT,
// JPX, JBIG2, CCITT) are not decoded: their output is bounded by the image's declared size.
void checkInflation(QPDF& out, const VectorPageReader::Bounds& bounds, const QString& shownPath) {
    qint64 total = 0;
    for (QPDFObjectHandle& object : out.getAllObjects()) {
        if (!object.isStream())
            continue;
        Pl_Discard discard;
        StreamMeter meter("inflation bound", &discard,
                          std::min(bounds.streamBytes, bounds.totalBytes - total));
        try {
            object.pipeStreamData(&meter, 0, qpdf_dl_generalized, true);
        } catch (const InflatesTooFar& e) {
            throw PdfError(
                PdfCause::Inflates,
                inflationCause(e.bound == bounds.streamBytes ? bounds.streamBytes : bounds.totalBytes),
                shownPath);
        } catch (const std::exception&) {
            // A stream qpdf cannot decode is copied as it is, as before: the render below stands guard.
        }
        total += meter.count();
    }
}

// The page's content as the data of `form`. A single stream is copied raw with its filters: a
// compressed content stream is never inflated. Several streams must be joined, which decodes them;
// the join is compressed again.
void takeContent(QPDF& out, QPDFPageObjectHelper& page, QPDFObjectHandle form, qint64 bound) {
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray() && contents.getArrayNItems() == 1)
        contents = contents.getArrayItem(0);
    if (contents.isStream()) {
        QPDFObjectHandle dict = contents.getDict();
        form.replaceStreamData(contents.getRawStreamData(), copyInto(out, dict.getKey("/Filter")),
                               copyInto(out, dict.getKey("/DecodeParms")));
        return;
    }
    Pl_Buffer joined("page content");
    Pl_Flate compressed("compress page content", &joined, Pl_Flate::a_deflate);
    StreamMeter meter("page content bound", &compressed, bound);
    page.pipeContents(&meter);
    meter.finish();
    form.replaceStreamData(joined.getBufferSharedPointer(), QPDFObjectHandle::newName("/FlateDecode"),
                           QPDFObjectHandle::newNull());
}

// The form that draws the page's visible area onto [0 0 width height], built in `out`.
QPDFObjectHandle pageForm(QPDF& out, QPDFPageObjectHelper& page, const Area& area,
                          const QPDFObjectHandle::Matrix& matrix, qint64 contentBound) {
    QPDFObjectHandle form = QPDFObjectHandle::newStream(&out);
    QPDFObjectHandle dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray(
                                 QPDFObjectHandle::Rectangle(area.left, area.bottom, area.right, area.top)));
    dict.replaceKey("/Matrix", QPDFObjectHandle::newArray(matrix));
    dict.replaceKey("/Resources", copyInto(out, page.getAttribute("/Resources", false)));
    // A page's transparency group (blending space of its seals) is the form's.
    QPDFObjectHandle group = page.getAttribute("/Group", false);
    if (group.isDictionary())
        dict.replaceKey("/Group", copyInto(out, group));
    takeContent(out, page, form, contentBound);
    return form;
}

QByteArray writePdf(QPDF& pdf, const std::string& minimumVersion, int extensionLevel) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // Every stream goes through as it is: decoding and compressing are for the join above only.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setMinimumPDFVersion(minimumVersion, extensionLevel);
    writer.setStaticID(true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

VectorPage extractPage(QPDF& pdf, int pageIndex, const QString& shownPath,
                       const VectorPageReader::Bounds& bounds, const VectorPageReader::PageVisit& visit) {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pageIndex < 0 || size_t(pageIndex) >= pages.size())
        throw PdfError(PdfCause::NoSuchPage,
                       QStringLiteral("qpdf finds no page %1: the document has %2 pages")
                           .arg(qint64(pageIndex) + 1)
                           .arg(qint64(pages.size())),
                       shownPath);
    QPDFPageObjectHelper page = pages[size_t(pageIndex)];

    const Area area = visibleArea(page);
    const int turns = quarterTurns(page);
    const double unit = userUnit(page);
    const bool sideways = turns % 2 == 1;
    const QSizeF size(unit * (sideways ? area.height() : area.width()),
                      unit * (sideways ? area.width() : area.height()));
    if (area.isEmpty() || !(size.width() > 0 && size.height() > 0) || !std::isfinite(size.width()) ||
        !std::isfinite(size.height()))
        throw PdfError(PdfCause::PageEmpty,
                       QStringLiteral("page %1 shows nothing: its visible area is empty").arg(pageIndex + 1),
                       shownPath);

    // Flattening adds objects to the user's document, which makes qpdf parse all of its objects first:
    // a page without annotations leaves it as it is. Field appearances that a viewer would generate
    // come first, then every annotation that prints.
    if (hasAnnotations(page)) {
        keepOnlyPage(pdf, page);
        QPDFAcroFormDocumentHelper forms(pdf);
        forms.generateAppearancesIfNeeded();
        QPDFPageDocumentHelper(pdf).flattenAnnotations(an_print);
    }

    // After flattening: the annotations' appearances are forms of the page now.
    DrawingWalk(shownPath, bounds.nesting).resources(page.getAttribute("/Resources", false));

    QPDF out;
    out.emptyPDF();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey(VectorPage::formName,
                        pageForm(out, page, area, pageMatrix(area, turns, unit), bounds.streamBytes));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle onePage = QPDFObjectHandle::newDictionary();
    onePage.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    onePage.replaceKey("/MediaBox", QPDFObjectHandle::newArray(
                                        QPDFObjectHandle::Rectangle(0, 0, size.width(), size.height())));
    onePage.replaceKey("/Resources", resources);
    onePage.replaceKey("/Contents",
                       QPDFObjectHandle::newStream(&out, std::string(VectorPage::formName) + " Do\n"));
    QPDFPageDocumentHelper(out).addPage(out.makeIndirectObject(onePage), false);
    checkInflation(out, bounds, shownPath);
    if (visit) {
        const QPDFObjectHandle::Matrix m = pageMatrix(area, turns, unit);
        // The form's space has y up from the bottom left; the page as shown has it down from the top.
        visit(page, QTransform(m.a, m.b, m.c, m.d, m.e, m.f) * QTransform(1, 0, 0, -1, 0, size.height()),
              size);
    }
    return VectorPage(writePdf(out, pdf.getPDFVersion(), pdf.getExtensionLevel()), size);
}

} // namespace

VectorPage VectorPageReader::extract(const std::filesystem::path& path, int pageIndex, const Bounds& bounds) {
    const QString shownPath = NativePath::toQString(path);
    std::string bytes;
    try {
        bytes = readFile(path, shownPath);
    } catch (const std::bad_alloc&) {
        throw PdfError(PdfCause::ReadFailed, QStringLiteral("cannot read the file"), shownPath);
    }
    return extract(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())), shownPath, pageIndex,
                   bounds);
}

VectorPage VectorPageReader::extract(const QByteArray& bytes, const QString& shownPath, int pageIndex,
                                     const Bounds& bounds) {
    return extract(bytes, shownPath, pageIndex, PageVisit(), bounds);
}

VectorPage VectorPageReader::extract(const QByteArray& bytes, const QString& shownPath, int pageIndex,
                                     const PageVisit& visit, const Bounds& bounds) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile(shownPath.toStdString().c_str(), bytes.constData(), size_t(bytes.size()));
        return extractPage(pdf, pageIndex, shownPath, bounds, visit);
    } catch (const PdfError&) {
        throw;
    } catch (const InflatesTooFar& e) {
        throw PdfError(PdfCause::Inflates, inflationCause(e.bound), shownPath);
    } catch (const QPDFExc& e) {
        throw PdfError(PdfCause::VectorUnreadable,
                       QStringLiteral("qpdf cannot read the file: ") +
                           QString::fromStdString(e.getMessageDetail()),
                       shownPath);
    } catch (const std::exception& e) {
        throw PdfError(PdfCause::VectorUnreadable,
                       QStringLiteral("qpdf cannot read the file: ") + QString::fromUtf8(e.what()),
                       shownPath);
    }
}

} // namespace tessavo
