/*
 * Draws one page into memory, either as a picture or as a PDF. Both ways scale a painter from
 * millimetres to device units, move the page box's corner to the origin, clip to the box and let
 * OfdPagePainter draw. The PDF takes a second step: once QPdfWriter has finished the file, qpdf
 * reopens it and corrects the page box.
 */
#include "ofd/OfdRenderer.h"

#include "ofd/OfdDocument.h"
#include "ofd/OfdError.h"
#include "ofd/OfdPagePainter.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>

namespace tessavo::ofd {

namespace {

constexpr double mmPerInch = 25.4;

// QPdfWriter writes its page box in whole points. The box is set to the page's exact size, its top edge
// kept where the writer drew from, so an invoice measures the same as a PDF as it did as an OFD.
QByteArray withExactPageBox(const QByteArray& pdf, const QSizeF& points) {
    QPDF document;
    // QPDF reads from this memory without copying it, so `pdf` must stay alive and unchanged until
    // the writer is done.
    document.processMemoryFile("ofd page", pdf.constData(), size_t(pdf.size()));
    QPDFObjectHandle page = QPDFPageDocumentHelper(document).getAllPages().at(0).getObjectHandle();
    const QPDFObjectHandle::Rectangle written = page.getKey("/MediaBox").getArrayAsRectangle();
    // For a page 841.89 points high and a written top edge of 842, the new bottom edge is 0.11.
    const QPDFObjectHandle::Rectangle exact(written.llx, written.ury - points.height(),
                                            written.llx + points.width(), written.ury);
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(exact));
    // A crop box left at the rounded size would still decide what viewers show.
    page.removeKey("/CropBox");
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setStaticID(true); // the same page gives the same bytes
    writer.setCompressStreams(true);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace

QImage OfdRenderer::renderImage(OfdDocument& document, int page, double pixelsPerPoint,
                                const QColor& background) {
    const QRectF box = document.pageBox(page);
    const QSizeF points = document.pageSizePoints(page);
    // The small subtraction keeps rounding noise from adding a pixel: 200.0000000001 stays 200,
    // while 200.3 becomes 201. A tiny page still gets one pixel.
    const QSize pixels(std::max(1, int(std::ceil(points.width() * pixelsPerPoint - 1e-6))),
                       std::max(1, int(std::ceil(points.height() * pixelsPerPoint - 1e-6))));
    // Checked before the image is allocated, and in 64 bits because 50000 x 50000 would overflow
    // an int.
    if (qint64(pixels.width()) * pixels.height() > document.limits().maxRenderPixels)
        throw OfdError(OfdErrorCause::BadImage,
                       QStringLiteral("a page of %1 x %2 pixels").arg(pixels.width()).arg(pixels.height()));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // At 2 pixels per point this is 144 / 25.4, about 5.67 pixels per millimetre.
    const double pxPerMm = pixelsPerPoint * 72.0 / mmPerInch;
    painter.scale(pxPerMm, pxPerMm);
    // Comes after the scale, so the offset counts in millimetres.
    painter.translate(-box.topLeft());
    painter.setClipRect(box);
    OfdPagePainter(document, painter).paintPage(page);
    return image;
}

QByteArray OfdRenderer::renderPdf(OfdDocument& document, int page) {
    const QRectF box = document.pageBox(page);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and then the writer, which completes the PDF before the
        // buffer is read.
        QPdfWriter writer(&buffer);
        constexpr int resolution = 720;
        writer.setResolution(resolution);
        // ExactMatch stops Qt from replacing the size with a standard one that is nearly the same.
        writer.setPageSize(
            QPageSize(document.pageSizePoints(page), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QString());
        QPainter painter(&writer);
        const double unitsPerMm = resolution / mmPerInch;
        painter.scale(unitsPerMm, unitsPerMm);
        painter.translate(-box.topLeft());
        painter.setClipRect(box);
        OfdPagePainter(document, painter).paintPage(page);
    }
    // Only the qpdf step is wrapped; an OfdError thrown while painting passes with its own cause.
    try {
        return withExactPageBox(buffer.data(), document.pageSizePoints(page));
    } catch (const std::exception& error) {
        throw OfdError(OfdErrorCause::BadImage,
                       QStringLiteral("cannot write the page as PDF: %1").arg(error.what()));
    }
}

} // namespace tessavo::ofd
