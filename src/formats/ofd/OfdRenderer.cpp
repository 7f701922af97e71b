#include "ofd/OfdRenderer.h"

#include "ofd/OfdDocument.h"
#include "ofd/OfdError.h"
#include "ofd/OfdPagePainter.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace tessavo::ofd {

namespace {

constexpr double mmPerInch = 25.4;

} // namespace

QImage OfdRenderer::renderImage(OfdDocument& document, int page, double pixelsPerPoint, const QColor& background) {
    const QRectF box = document.pageBox(page);
    const QSizeF points = document.pageSizePoints(page);
    const QSize pixels(std::max(1, int(std::ceil(points.width() * pixelsPerPoint - 1e-6))),
                       std::max(1, int(std::ceil(points.height() * pixelsPerPoint - 1e-6))));
    if (qint64(pixels.width()) * pixels.height() > (qint64(1) << 28))
        throw OfdError(OfdErrorCause::BadImage,
                       QStringLiteral("a page of %1 x %2 pixels").arg(pixels.width()).arg(pixels.height()));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const double pxPerMm = pixelsPerPoint * 72.0 / mmPerInch;
    painter.scale(pxPerMm, pxPerMm);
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
        QPdfWriter writer(&buffer);
        constexpr int resolution = 720;
        writer.setResolution(resolution);
        writer.setPageSize(QPageSize(document.pageSizePoints(page), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QString());
        QPainter painter(&writer);
        const double unitsPerMm = resolution / mmPerInch;
        painter.scale(unitsPerMm, unitsPerMm);
        painter.translate(-box.topLeft());
        painter.setClipRect(box);
        OfdPagePainter(document, painter).paintPage(page);
    }
    return buffer.data();
}

} // namespace tessavo::ofd
