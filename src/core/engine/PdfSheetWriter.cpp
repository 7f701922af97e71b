#include "engine/PdfSheetWriter.h"

#include "errors/MessageError.h"
#include "engine/SheetLayout.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <charconv>
#include <exception>
#include <string>

namespace tessavo {

namespace {

// Fixed notation, shortest round-trip digits: PDF numbers allow no exponent.
std::string pdfNumber(double value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string toStdString(const QByteArray& bytes) {
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QPDFObjectHandle newImage(QPDF& pdf, const QByteArray& flateData, int width, int height,
                          const char* colorSpace) {
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
    image.replaceStreamData(toStdString(flateData), QPDFObjectHandle::newName("/FlateDecode"),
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

void addSheet(QPDF& pdf, QPDFPageDocumentHelper& pages, const Sheet& sheet) {
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    std::string content;
    int index = 0;
    for (const Placement& placement : sheet.placements) {
        const PageImage& image = placement.image;
        if (image.isNull())
            continue;
        QPDFObjectHandle mask =
            newImage(pdf, image.alphaFlate(), image.width(), image.height(), "/DeviceGray");
        QPDFObjectHandle xobject =
            newImage(pdf, image.rgbFlate(), image.width(), image.height(), "/DeviceRGB");
        xobject.getDict().replaceKey("/SMask", mask);
        const std::string name = "/Im" + std::to_string(index++);
        xobjects.replaceKey(name, xobject);

        // Boxes are measured from the sheet's top edge; PDF space starts at the bottom-left corner.
        const Box& box = placement.box;
        const double bottom = a4::height - box.top - box.height;
        content += "q\n" + pdfNumber(box.width) + " 0 0 " + pdfNumber(box.height) + " " +
                   pdfNumber(box.left) + " " + pdfNumber(bottom) + " cm\n" + name + " Do\nQ\n";
    }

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
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper pages(pdf);
        for (const Sheet& sheet : sheets)
            addSheet(pdf, pages, sheet);

        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // Image streams arrive compressed already: write them as they are, never recompress.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setMinimumPDFVersion("1.4"); // soft masks
        writer.setStaticID(idMode == IdMode::Static);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        throw MessageError(QStringLiteral("Failed to write the batch PDF: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tessavo
