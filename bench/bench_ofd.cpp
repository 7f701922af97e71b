// OFD invoices per second, in one process, beside PDF invoices of the same page: the sample e-invoice
// (template, mapped and embedded fonts, QR picture, seal) opened and drawn at twice its size (raster mode)
// or written as a one-page PDF (vector mode); the same page as a PDF, rendered by PDFium at twice its size.
// Each figure is the median of several rounds, since a shared machine slows some rounds down.
//
// Usage: tessavo-bench-ofd [INVOICES] [SHOT.png]
// With SHOT.png, the raster render of the sample is saved there to be looked at.

#include "ofd/OfdDocument.h"
#include "ofd/OfdRenderer.h"
#include "support/OfdFixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tessavo::ofd;

namespace {

constexpr int rounds = 5;

QByteArray qrLikePng() {
    // A fixed pattern of 33 x 33 modules: the size of an invoice's QR picture, without a QR encoder.
    QImage image(33, 33, QImage::Format_RGB32);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            image.setPixel(x, y, ((x * 7 + y * 13) % 5 < 2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

double perSecond(int count, const std::function<void()>& one) {
    std::vector<double> seconds;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            one();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return count / seconds[seconds.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const QByteArray ofd = OfdFixture::sampleInvoice(qrLikePng()).bytes();

    QByteArray pdf;
    {
        auto document = OfdDocument::open(ofd);
        pdf = OfdRenderer::renderPdf(*document, 0);
        if (argc > 2)
            OfdRenderer::renderImage(*document, 0, 2).save(QString::fromLocal8Bit(argv[2]));
    }
    qint64 pixels = 0;
    const double ofdRaster = perSecond(count, [&] {
        auto document = OfdDocument::open(ofd);
        pixels += OfdRenderer::renderImage(*document, 0, 2).sizeInBytes();
    });
    qint64 pdfBytes = 0;
    const double ofdVector = perSecond(count, [&] {
        auto document = OfdDocument::open(ofd);
        pdfBytes += OfdRenderer::renderPdf(*document, 0).size();
    });
    const double pdfRaster = perSecond(count, [&] {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        const QSizeF points = document.pagePointSize(0);
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        pixels += document.render(0, (points * 2).toSize(), options).sizeInBytes();
    });
    std::printf("sample e-invoice: OFD %lld bytes, as a one-page PDF %lld bytes\n",
                static_cast<long long>(ofd.size()), static_cast<long long>(pdf.size()));
    std::printf("OFD raster (open + draw at 2x):   %7.1f invoices/s\n", ofdRaster);
    std::printf("OFD vector (open + one-page PDF): %7.1f invoices/s\n", ofdVector);
    std::printf("PDF raster, same page (PDFium 2x): %6.1f invoices/s\n", pdfRaster);
    return pixels > 0 && pdfBytes > 0 ? 0 : 1;
}
