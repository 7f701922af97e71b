#include "BatchReader.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <vector>

namespace tessavo::testing {

namespace {

// Collects "a b c d e f cm /Name Do" sequences of a page's content.
class DrawCollector : public QPDFObjectHandle::ParserCallbacks {
public:
    struct Draw {
        std::vector<double> matrix;
        std::string name;
    };
    void handleObject(QPDFObjectHandle object, size_t, size_t) override {
        if (!object.isOperator()) {
            _operands.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "cm" && _operands.size() == 6) {
            _matrix.clear();
            for (auto& operand : _operands)
                _matrix.push_back(operand.getNumericValue());
        } else if (op == "Do" && _operands.size() == 1) {
            draws.push_back({_matrix, _operands[0].getName()});
        }
        _operands.clear();
    }
    void handleEOF() override {}

    std::vector<Draw> draws;

private:
    std::vector<QPDFObjectHandle> _operands;
    std::vector<double> _matrix;
};

} // namespace

ReadBatch readBatch(const QByteArray& bytes) {
    QPDF pdf;
    pdf.processMemoryFile("batch", bytes.constData(), size_t(bytes.size()));
    ReadBatch result;
    result.hasInfo = pdf.getTrailer().hasKey("/Info");
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        ReadPage read;
        const QPDFObjectHandle::Rectangle media =
            page.getObjectHandle().getKey("/MediaBox").getArrayAsRectangle();
        read.width = media.urx - media.llx;
        read.height = media.ury - media.lly;
        DrawCollector collector;
        page.parseContents(&collector);
        Pl_Buffer content("content");
        page.pipeContents(&content);
        const std::unique_ptr<Buffer> contentBytes(content.getBuffer());
        read.content = QByteArray(reinterpret_cast<const char*>(contentBytes->getBuffer()),
                                  qsizetype(contentBytes->getSize()));
        QPDFObjectHandle xobjects = page.getObjectHandle().getKey("/Resources").getKey("/XObject");
        for (const auto& draw : collector.draws) {
            QPDFObjectHandle dict = xobjects.getKey(draw.name).getDict();
            PlacedImage image;
            image.form = xobjects.getKey(draw.name).isFormXObject();
            image.pixelWidth =
                dict.getKey("/Width").isInteger() ? dict.getKey("/Width").getIntValueAsInt() : 0;
            image.pixelHeight =
                dict.getKey("/Height").isInteger() ? dict.getKey("/Height").getIntValueAsInt() : 0;
            image.flate = dict.getKey("/Filter").isNameAndEquals("/FlateDecode");
            QPDFObjectHandle mask = dict.getKey("/SMask");
            image.softMask = mask.isStream() &&
                             mask.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray") &&
                             mask.getDict().getKey("/Width").getIntValueAsInt() == image.pixelWidth &&
                             mask.getDict().getKey("/Height").getIntValueAsInt() == image.pixelHeight;
            image.matrix = draw.matrix;
            QPDFMatrix extent;
            QPDFObjectHandle::Rectangle area(0, 0, 1, 1);
            if (image.form) {
                area = dict.getKey("/BBox").getArrayAsRectangle();
                image.formBBox = {area.llx, area.lly, area.urx, area.ury};
                QPDFObjectHandle formMatrix = dict.getKey("/Matrix");
                if (formMatrix.isMatrix())
                    extent = QPDFMatrix(formMatrix.getArrayAsMatrix());
                image.formMatrix = {extent.a, extent.b, extent.c, extent.d, extent.e, extent.f};
            }
            if (draw.matrix.size() == 6) {
                image.pdfLeft = draw.matrix[4];
                image.pdfBottom = draw.matrix[5];
                QPDFMatrix cm(draw.matrix[0], draw.matrix[1], draw.matrix[2], draw.matrix[3], draw.matrix[4],
                              draw.matrix[5]);
                cm.concat(extent);
                const QPDFObjectHandle::Rectangle drawn = cm.transformRectangle(area);
                image.box =
                    Box{drawn.llx, read.height - drawn.ury, drawn.urx - drawn.llx, drawn.ury - drawn.lly};
            }
            read.images.append(image);
        }
        result.pages.append(read);
    }
    return result;
}

} // namespace tessavo::testing
