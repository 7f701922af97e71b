#include "QrDecoder.h"

#include <QPainter>

#include <ZXing/ReadBarcode.h>

namespace tessavo {

namespace {

// Grey levels on white: transparent pixels must read as paper, not as the black their colour values
// hold once the alpha is dropped.
QImage onWhite(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage grey(image.size(), QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    QPainter painter(&grey);
    painter.drawImage(0, 0, image);
    painter.end();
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
    return QRect(0, 0, (renderSize.width() + 2) / 3, (renderSize.height() + 1) / 2);
}

} // namespace tessavo
