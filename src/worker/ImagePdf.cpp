/*
 * Builds a one-page PDF in memory around a single picture. A JPEG whose header can be read and has
 * one or three channels goes in as its own bytes, and the page's matrix does the EXIF turn; any
 * other picture goes in as Flate-compressed pixels, with its alpha as a soft mask. Both ways end
 * in an image object and a matrix, from which the page's content is written.
 */
#include "ImagePdf.h"

#include "protocol/PageImage.h"

#include <QTransform>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace tessavo {

namespace {

// All zeros when no frame header was found, which sends write() down the Flate path.
struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
};

// The frame header of a JPEG: the stored picture's size, before any EXIF turn, and its channels.
JpegFrame jpegFrame(const QByteArray& bytes) {
    // Starts past the two-byte start-of-image marker. The loop's bound keeps p + 9, the last byte
    // read below, inside the data.
    qsizetype p = 2;
    while (p + 10 <= bytes.size() && quint8(bytes[p]) == 0xff) {
        const quint8 marker = quint8(bytes[p + 1]);
        if (marker == 0xff) { // fill byte before a marker
            ++p;
            continue;
        }
        const int length = (quint8(bytes[p + 2]) << 8) | quint8(bytes[p + 3]);
        // C0 to CF are the frame headers, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding). After the length come one byte of precision, then height before
        // width, high byte first: 04 38 is 1080.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            return {(quint8(bytes[p + 7]) << 8) | quint8(bytes[p + 8]),
                    (quint8(bytes[p + 5]) << 8) | quint8(bytes[p + 6]), quint8(bytes[p + 9])};
        }
        // The length counts its own two bytes but not the marker's two.
        p += 2 + length;
    }
    return {};
}

// Where the picture's unit square goes on the page, turned as the EXIF orientation says: Qt mirrors,
// flips, then turns a quarter clockwise; the stored picture is `stored`, the page `points`.
QTransform placement(QSize stored, QImageIOHandler::Transformations turn, QSizeF points) {
    const double w = stored.width();
    const double h = stored.height();
    // The unit square to the stored picture's pixels (rows downward).
    QTransform m(w, 0, 0, -h, 0, h);
    if (turn & QImageIOHandler::TransformationMirror)
        m *= QTransform(-1, 0, 0, 1, w, 0);
    if (turn & QImageIOHandler::TransformationFlip)
        m *= QTransform(1, 0, 0, -1, 0, h);
    QSizeF shown(w, h);
    if (turn & QImageIOHandler::TransformationRotate90) {
        m *= QTransform(0, 1, -1, 0, h, 0);
        // The turned picture is h wide and w high, and the scale to the page must divide by those
        // sides.
        shown.transpose();
    }
    // Shown pixels to the page's points (upward).
    m *= QTransform(points.width() / shown.width(), 0, 0, -points.height() / shown.height(), 0,
                    points.height());
    return m;
}

// Fixed notation, since PDF numbers have no exponent form.
QByteArray number(double value) {
    return QByteArray::number(value, 'f', 5);
}

QPDFObjectHandle imageDictionary(int width, int height, const char* colourSpace) {
    return QPDFObjectHandle::parse(QStringLiteral("<< /Type /XObject /Subtype /Image /Width %1 /Height %2 "
                                                  "/ColorSpace %3 /BitsPerComponent 8 >>")
                                       .arg(width)
                                       .arg(height)
                                       .arg(QLatin1String(colourSpace))
                                       .toStdString());
}

// `data` must already be encoded with `filter`. The dictionary goes in first, because
// replaceStreamData records the filter and length in it.
QPDFObjectHandle stream(QPDF& pdf, QPDFObjectHandle dictionary, const QByteArray& data, const char* filter) {
    QPDFObjectHandle s = pdf.newStream();
    s.replaceDict(dictionary);
    s.replaceStreamData(data.toStdString(), QPDFObjectHandle::newName(filter), QPDFObjectHandle::newNull());
    return s;
}

} // namespace

QByteArray ImagePdf::write(const image::DecodedImage& picture, QSizeF points) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle xobject;
    QTransform where;
    const JpegFrame frame = picture.jpegBytes.isEmpty() ? JpegFrame() : jpegFrame(picture.jpegBytes);
    // Other channel counts, such as the four of CMYK, take the Flate path. The dictionary must
    // state the stored size, not the turned one, to agree with the JPEG data.
    if (frame.width > 0 && frame.height > 0 && (frame.components == 1 || frame.components == 3)) {
        xobject = stream(
            pdf,
            imageDictionary(frame.width, frame.height, frame.components == 1 ? "/DeviceGray" : "/DeviceRGB"),
            picture.jpegBytes, "/DCTDecode");
        where = placement(QSize(frame.width, frame.height), picture.transformation, points);
    } else {
        // Already turned when decoded; kept exactly, as the raster sheets keep a render.
        const PageImage planes = PageImage::encode(picture.image);
        if (planes.isNull())
            throw std::runtime_error("the picture has no pixels");
        xobject = stream(pdf, imageDictionary(planes.width(), planes.height(), "/DeviceRGB"),
                         planes.rgbFlate(), "/FlateDecode");
        if (picture.image.hasAlphaChannel()) {
            xobject.getDict().replaceKey(
                "/SMask", stream(pdf, imageDictionary(planes.width(), planes.height(), "/DeviceGray"),
                                 planes.alphaFlate(), "/FlateDecode"));
        }
        where = placement(picture.image.size(), QImageIOHandler::TransformationNone, points);
    }
    // The cm operator takes the six numbers in this order, and Do then paints the unit square that
    // placement() mapped.
    const QByteArray content = "q " + number(where.m11()) + ' ' + number(where.m12()) + ' ' +
                               number(where.m21()) + ' ' + number(where.m22()) + ' ' + number(where.dx()) +
                               ' ' + number(where.dy()) + " cm /Im0 Do Q\n";
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        ("<< /Type /Page /MediaBox [0 0 " + number(points.width()) + ' ' + number(points.height()) + "] >>")
            .toStdString());
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    // The name must match the one the content draws.
    xobjects.replaceKey("/Im0", xobject);
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content.toStdString()));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);

    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStaticID(true); // the same picture gives the same bytes
    // Leaves the JPEG and Flate data as they were given instead of decoding them.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    // Copies the bytes out, as the buffer goes when this function returns.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace tessavo
