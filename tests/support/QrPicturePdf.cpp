#include "support/QrPicturePdf.h"

#include "support/QrImage.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace tessavo::testing {

namespace {

using Handle = QPDFObjectHandle;

std::string flate(const std::string& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 uLong(data.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

// The code's modules, one byte each: 0 dark, 255 light.
std::string greySamples(const QImage& code) {
    std::string samples;
    for (int y = 0; y < code.height(); ++y) {
        for (int x = 0; x < code.width(); ++x)
            samples.push_back(char(qGray(code.pixel(x, y)) < 128 ? 0 : 255));
    }
    return samples;
}

// One bit a module, rows padded to whole bytes, set where `dark` says.
std::string bitSamples(const QImage& code, bool darkIsSet) {
    std::string samples;
    for (int y = 0; y < code.height(); ++y) {
        for (int x = 0; x < code.width(); x += 8) {
            uchar byte = 0;
            for (int bit = 0; bit < 8 && x + bit < code.width(); ++bit) {
                const bool dark = qGray(code.pixel(x + bit, y)) < 128;
                if (dark == darkIsSet)
                    byte |= uchar(0x80 >> bit);
            }
            samples.push_back(char(byte));
        }
    }
    return samples;
}

std::string jpeg(const QImage& code) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(code.scaled(code.size() * 4).convertToFormat(QImage::Format_Grayscale8)))
        throw std::runtime_error("no JPEG writer");
    return bytes.toStdString();
}

void describe(Handle picture, int width, int height, Handle space, int bits) {
    Handle dict = picture.getDict();
    for (const char* key : {"/SMask", "/Decode", "/ImageMask", "/DecodeParms", "/Interpolate"})
        dict.removeKey(key);
    dict.replaceKey("/Width", Handle::newInteger(width));
    dict.replaceKey("/Height", Handle::newInteger(height));
    dict.replaceKey("/ColorSpace", space);
    dict.replaceKey("/BitsPerComponent", Handle::newInteger(bits));
}

// The code as filled squares of 2 pt in PDF space, its top-left module at (left, top) of a page
// `pageHeight` high.
std::string vectorCode(const QImage& code, double left, double top, double pageHeight) {
    std::string content = "q 0 g\n";
    for (int y = 0; y < code.height(); ++y) {
        for (int x = 0; x < code.width(); ++x) {
            if (qGray(code.pixel(x, y)) < 128)
                content += std::to_string(left + 2 * x) + " " +
                           std::to_string(pageHeight - top - 2 * (y + 1)) + " 2 2 re\n";
        }
    }
    return content + "f Q\n";
}

} // namespace

QByteArray qrPicturePdf(const QString& payload, const QStringList& lines, InvoiceWords words,
                        QrPicture picture, QPointF qrAt) {
    const QByteArray made = invoicePdf(payload, lines, words, qrAt);
    const QImage code = qrImage(payload);
    QPDF pdf;
    pdf.processMemoryFile("invoice", made.constData(), size_t(made.size()));
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    Handle found;
    for (auto& [name, image] : page.getImages()) {
        if (image.getDict().getKey("/Width").getIntValue() == code.width())
            found = image;
    }
    if (!found.isStream())
        throw std::runtime_error("QPdfWriter embedded no picture of the code");

    const int side = code.width();
    const Handle grey = Handle::newName("/DeviceGray");
    const Handle flateName = Handle::newName("/FlateDecode");
    switch (picture) {
    case QrPicture::Grey:
    case QrPicture::HugeDeclared:
    case QrPicture::Truncated: {
        std::string data = flate(greySamples(code));
        if (picture == QrPicture::Truncated)
            data.resize(data.size() / 3);
        describe(found, side, side, grey, 8);
        if (picture == QrPicture::HugeDeclared) {
            found.getDict().replaceKey("/Width", Handle::newInteger(100000));
            found.getDict().replaceKey("/Height", Handle::newInteger(100000));
        }
        found.replaceStreamData(data, flateName, Handle::newNull());
        break;
    }
    case QrPicture::InvertedMask:
        describe(found, side, side, grey, 1);
        found.getDict().removeKey("/ColorSpace");
        found.getDict().replaceKey("/ImageMask", Handle::newBool(true));
        found.getDict().replaceKey("/Decode",
                                   Handle::newArray({Handle::newInteger(1), Handle::newInteger(0)}));
        found.replaceStreamData(flate(bitSamples(code, true)), flateName, Handle::newNull());
        break;
    case QrPicture::Jpeg:
        describe(found, side * 4, side * 4, grey, 8);
        found.replaceStreamData(jpeg(code), Handle::newName("/DCTDecode"), Handle::newNull());
        break;
    case QrPicture::IndexedColour: {
        // Index 0 white, 1 dark blue: the dark modules are the set bits.
        const Handle space = Handle::newArray(
            {Handle::newName("/Indexed"), Handle::newName("/DeviceRGB"), Handle::newInteger(1),
             Handle::newString(std::string("\xff\xff\xff\x00\x00\x80", 6))});
        describe(found, side, side, space, 1);
        found.replaceStreamData(flate(bitSamples(code, true)), flateName, Handle::newNull());
        break;
    }
    case QrPicture::NotACode: {
        QRandomGenerator noise(20240520);
        std::string samples;
        for (int i = 0; i < side * side; ++i)
            samples.push_back(char(noise.bounded(256)));
        describe(found, side, side, grey, 8);
        found.replaceStreamData(flate(samples), flateName, Handle::newNull());
        // The page's own content keeps its state to itself; the code follows it, in the invoice corner.
        const double pageHeight = page.getMediaBox().getArrayAsRectangle().ury;
        page.addPageContents(Handle::newStream(&pdf, "q\n"), true);
        page.addPageContents(Handle::newStream(&pdf, "Q\n" + vectorCode(code, 96, 58, pageHeight)), false);
        break;
    }
    }

    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // The streams as written above, a damaged one too: qpdf would otherwise decode and compress again.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setStaticID(true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace tessavo::testing
