#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace tessavo::testing {

// A QR code of `payload` (UTF-8, with its ECI), `module` pixels a module, black on white, no quiet zone:
// what an invoice draws, for the tests and benchmarks that read one back.
inline QImage qrImage(const QString& payload, int module = 1) {
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setEncoding(ZXing::CharacterSet::UTF8)
                                        .setMargin(0)
                                        .encode(payload.toStdString(), 0, 0);
    QImage image(matrix.width() * module, matrix.height() * module, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            if (matrix.get(x, y))
                painter.fillRect(x * module, y * module, module, module, Qt::black);
        }
    }
    return image;
}

} // namespace tessavo::testing
