#include "engine/PdfSheetWriter.h"

#include "geometry/SheetLayout.h"
#include "protocol/MessageError.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <array>
#include <charconv>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tessavo {

namespace {

// Fixed notation, shortest round-trip digits: PDF numbers allow no exponent.
std::string pdfNumber(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

// The writer reads a plane where it lies: the sheets passed to write() hold it until the batch is written.
std::shared_ptr<Buffer> borrowed(const QByteArray& bytes) {
    return std::make_shared<Buffer>(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())),
                                    size_t(bytes.size()));
}

// The batch written straight into the array that is returned, sized beforehand for its images: no
// growing buffer copied again at each doubling, and no copy of the whole batch at the end.
class ByteArrayPipeline : public Pipeline {
public:
    explicit ByteArrayPipeline(QByteArray& out)
        : Pipeline("batch", nullptr)
        , _out(out) {}
    void write(unsigned char const* data, size_t length) override {
        _out.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    void finish() override {}

private:
    QByteArray& _out;
};

QPDFObjectHandle newImage(QPDF& pdf, const QByteArray& flateData, int width, int height,
                          const char* colorSpace) {
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
    image.replaceStreamData(borrowed(flateData), QPDFObjectHandle::newName("/FlateDecode"),
                            QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return image;
}

// The PDF of a vector page, parsed for as long as the batch that copies from it is being written.
struct VectorSource {
    QByteArray bytes; // qpdf reads it in place
    QPDF pdf;
};

// Sources of the pages of vector placements: qpdf copies their streams when the batch is written.
using VectorSources = std::vector<std::unique_ptr<VectorSource>>;

// Copies the form of a vector page into `pdf`: the invoice's fonts, images and other resources come
// along once, whatever they share.
QPDFObjectHandle copyVectorForm(QPDF& pdf, const VectorPage& page, VectorSources& sources) {
    auto source = std::make_unique<VectorSource>();
    source->bytes = page.pdf();
    // Written by qpdf in a worker: anything that needs repairing did not come from there.
    source->pdf.setAttemptRecovery(false);
    source->pdf.setSuppressWarnings(true);
    source->pdf.processMemoryFile("vector page", source->bytes.constData(), size_t(source->bytes.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source->pdf).getAllPages();
    QPDFObjectHandle form;
    if (pages.size() == 1)
        form =
            pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey(VectorPage::formName);
    if (!form.isFormXObject())
        throw std::runtime_error("a vector page holds no form XObject " + std::string(VectorPage::formName));
    QPDFObjectHandle copy = pdf.copyForeignObject(form);
    sources.push_back(std::move(source));
    return copy;
}

// The cm operands that draw a unit square (an image) or a width x height form (a vector page) into
// `box`, upright or turned. Boxes are measured from the sheet's top edge; PDF space starts at the
// bottom-left corner.
std::array<double, 6> placementMatrix(const Box& box, double width, double height, bool turned) {
    const double bottom = a4::height - box.top - box.height;
    if (!turned)
        return {box.width / width, 0, 0, box.height / height, box.left, bottom};
    // Counter-clockwise: the page's bottom-left corner lands on the box's bottom-right corner.
    return {0, box.height / width, -box.width / height, 0, box.left + box.width, bottom};
}

std::string matrixText(const std::array<double, 6>& m) {
    std::string text;
    for (double value : m)
        text += pdfNumber(value) + " ";
    return text + "cm\n";
}

// Light-grey dashed lines where the sheet is cut, each a half line width above where it is given (so a
// pair sheet's line lies just above its middle). The clip (the sheet less each placement's box,
// even-odd) keeps them off the invoices, so where two touch nothing is drawn.
std::string cutLineContent(const Sheet& sheet) {
    constexpr double lineWidth = 0.5;
    std::string content = "q\n0 0 " + pdfNumber(a4::width) + " " + pdfNumber(a4::height) + " re\n";
    for (const Placement& placement : sheet.placements) {
        const Box& box = placement.box;
        content += pdfNumber(box.left) + " " + pdfNumber(a4::height - box.top - box.height) + " " +
                   pdfNumber(box.width) + " " + pdfNumber(box.height) + " re\n";
    }
    content += "W* n\n0.75 G " + pdfNumber(lineWidth) + " w [3 3] 0 d\n";
    for (const QLineF& line : sheet.cutLines)
        content += pdfNumber(line.x1()) + " " + pdfNumber(a4::height - line.y1() + lineWidth / 2) + " m " +
                   pdfNumber(line.x2()) + " " + pdfNumber(a4::height - line.y2() + lineWidth / 2) + " l S\n";
    return content + "Q\n";
}

void addSheet(QPDF& pdf, QPDFPageDocumentHelper& pages, const Sheet& sheet, VectorSources& sources) {
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    std::string content;
    int index = 0;
    for (const Placement& placement : sheet.placements) {
        std::string name;
        std::array<double, 6> matrix{};
        if (const auto* image = std::get_if<PageImage>(&placement.page)) {
            if (image->isNull())
                continue;
            QPDFObjectHandle mask =
                newImage(pdf, image->alphaFlate(), image->width(), image->height(), "/DeviceGray");
            QPDFObjectHandle xobject =
                newImage(pdf, image->rgbFlate(), image->width(), image->height(), "/DeviceRGB");
            xobject.getDict().replaceKey("/SMask", mask);
            name = "/Im" + std::to_string(index++);
            xobjects.replaceKey(name, xobject);
            matrix = placementMatrix(placement.box, 1, 1, placement.turned);
        } else {
            const VectorPage& page = std::get<VectorPage>(placement.page);
            if (page.isNull())
                continue;
            name = "/Fm" + std::to_string(index++);
            xobjects.replaceKey(name, copyVectorForm(pdf, page, sources));
            matrix =
                placementMatrix(placement.box, page.size().width(), page.size().height(), placement.turned);
        }
        content += "q\n" + matrixText(matrix) + name + " Do\nQ\n";
    }
    if (!sheet.cutLines.isEmpty())
        content += cutLineContent(sheet);

    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, a4::width, a4::height)));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    pages.addPage(pdf.makeIndirectObject(page), false);
}

} // namespace

QByteArray PdfSheetWriter::write(const QList<Sheet>& sheets, IdMode idMode) {
    try {
        // Declared first: the copies in `pdf` read from the sources until the batch is written.
        VectorSources sources;
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper pages(pdf);
        for (const Sheet& sheet : sheets)
            addSheet(pdf, pages, sheet, sources);

        QByteArray batch;
        qsizetype imageBytes = 0;
        for (const Sheet& sheet : sheets)
            for (const Placement& placement : sheet.placements)
                if (const auto* image = std::get_if<PageImage>(&placement.page))
                    imageBytes += image->rgbFlate().size() + image->alphaFlate().size();
        batch.reserve(imageBytes + 64 * 1024);
        ByteArrayPipeline output(batch);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&output);
        // Image streams arrive compressed already: write them as they are, never recompress.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setMinimumPDFVersion("1.4"); // soft masks
        // What a copied page uses (JPEG 2000 images, optional content) may need a later version.
        for (const std::unique_ptr<VectorSource>& source : sources)
            writer.setMinimumPDFVersion(source->pdf.getPDFVersion(), source->pdf.getExtensionLevel());
        writer.setStaticID(idMode == IdMode::Static);
        writer.write();
        return batch;
    } catch (const std::exception& e) {
        throw MessageError(QStringLiteral("Failed to write the batch PDF: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tessavo
