#include "BatchReader.h"

#include <qpdf/QPDF.hh>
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
        QPDFObjectHandle xobjects = page.getObjectHandle().getKey("/Resources").getKey("/XObject");
        for (const auto& draw : collector.draws) {
            QPDFObjectHandle dict = xobjects.getKey(draw.name).getDict();
            PlacedImage image;
            image.pixelWidth = dict.getKey("/Width").getIntValueAsInt();
            image.pixelHeight = dict.getKey("/Height").getIntValueAsInt();
            image.flate = dict.getKey("/Filter").isNameAndEquals("/FlateDecode");
            QPDFObjectHandle mask = dict.getKey("/SMask");
            image.softMask = mask.isStream() &&
                             mask.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray") &&
                             mask.getDict().getKey("/Width").getIntValueAsInt() == image.pixelWidth &&
                             mask.getDict().getKey("/Height").getIntValueAsInt() == image.pixelHeight;
            if (draw.matrix.size() == 6) {
                image.pdfLeft = draw.matrix[4];
                image.pdfBottom = draw.matrix[5];
                image.box = Box{draw.matrix[4], read.height - draw.matrix[5] - draw.matrix[3], draw.matrix[0],
                                draw.matrix[3]};
            }
            read.images.append(image);
        }
        result.pages.append(read);
    }
    return result;
}

} // namespace tessavo::testing
