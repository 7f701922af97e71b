#include "QrDecoder.h"

#include <QtEndian>

#include <ZXing/ReadBarcode.h>

namespace tessavo {

namespace {

// Grey levels of `area` on white: transparent pixels must read as paper, not as the black their colour
// values hold once the alpha is dropped. Colour over white is the premultiplied colour plus the paper
// that shows through (255 - alpha). Read in place: Qt PDF's renders are straight ARGB, and converting a
// page to premultiplied first, or copying it, cost more than the search on a page without a code.
QImage onWhite(const QImage& image, const QRect& area) {
    if (image.format() == QImage::Format_Grayscale8)
        return area == image.rect() ? image : image.copy(area);
    QImage pixels = image;
    QRect from = area;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
        pixels = image.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        from = pixels.rect();
    }
    const bool premultiplied = pixels.format() == QImage::Format_ARGB32_Premultiplied;
    QImage grey(from.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < from.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(pixels.constScanLine(from.top() + y)) + from.left();
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < from.width(); ++x) {
            // Four pixels of bare paper at once: on a page render, most of every row.
            if (x + 4 <= from.width() && ((in[x] | in[x + 1] | in[x + 2] | in[x + 3]) & 0xff000000u) == 0) {
                qToUnaligned(quint32(0xffffffffu), out + x);
                x += 3;
                continue;
            }
            const QRgb pixel = in[x];
            const uint alpha = uint(qAlpha(pixel));
            // Most of a page is bare paper, and most of the rest opaque ink.
            if (alpha == 0) {
                out[x] = 255;
                continue;
            }
            const uint level =
                (uint(qRed(pixel)) * 77 + uint(qGreen(pixel)) * 150 + uint(qBlue(pixel)) * 29) >> 8;
            out[x] = alpha == 255 || premultiplied ? uchar(level + 255 - alpha)
                                                   : uchar((level * alpha + 127) / 255 + 255 - alpha);
        }
    }
    return grey;
}

} // namespace

QStringList QrDecoder::decode(const QImage& image, const QRect& region, Search search) {
    const QRect area = region.isNull() ? image.rect() : region.intersected(image.rect());
    if (area.isEmpty())
        return {};
    const QImage grey = onWhite(image, area);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    if (search == Search::Picture) {
        hints.setIsPure(true);
        hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
        const ZXing::Result pure = ZXing::ReadBarcode(view, hints);
        if (pure.isValid())
            return {QString::fromStdString(pure.text())};
        hints.setIsPure(false);
    }
    if (search != Search::Thorough) {
        hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
        // A smaller copy only helps where modules are many pixels wide, which a render at the sheets'
        // scale never makes them.
        hints.setTryDownscale(false);
    }
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

QRect QrDecoder::invoiceCorner(const QSize& renderSize) {
    return QRect(0, 0, (renderSize.width() + 3) / 4, (renderSize.height() + 2) / 3);
}

} // namespace tessavo
