#include "QrDecoder.h"

#include <ZXing/ReadBarcode.h>

namespace tessavo {

namespace {

// Grey levels on white: transparent pixels must read as paper, not as the black their colour values
// hold once the alpha is dropped. Premultiplied colour over white is the colour plus the paper that
// shows through (255 - alpha).
QImage onWhite(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage grey(argb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = in[x];
            const int paper = 255 - qAlpha(pixel);
            out[x] = static_cast<uchar>(
                ((qRed(pixel) + paper) * 77 + (qGreen(pixel) + paper) * 150 + (qBlue(pixel) + paper) * 29) >>
                8);
        }
    }
    return grey;
}

} // namespace

QStringList QrDecoder::decode(const QImage& image, const QRect& region) {
    const QRect area = region.isNull() ? image.rect() : region.intersected(image.rect());
    if (area.isEmpty())
        return {};
    const QImage grey = onWhite(image.copy(area));
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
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
