// Prints how the imposition engine compares with the bare render it is built on, on 200 generated
// invoices, and the process's peak memory.

#include "async/BlockingWait.h"
#include "intake/QueuedFile.h"
#include "engine/PageImage.h"
#include "engine/PdfRasterizer.h"
#include "engine/PdfProcessingService.h"
#include "support/SampleInvoice.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace tessavo;

namespace {

qint64 peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;

    QList<QueuedFilePtr> files;
    for (const QString& path : tessavo::bench::writeSamplePile(dir.path()))
        files.append(makeQueuedFile(path));
    const double count = double(files.size());

    // Warm up PDFium and the thread pool.
    blockingWait(PdfRasterizer::renderFirstPage(files[0]->path()));

    QElapsedTimer timer;
    timer.start();
    QImage sample;
    for (const QueuedFilePtr& file : files) {
        const QImage image = blockingWait(PdfRasterizer::renderFirstPage(file->path()));
        if (sample.isNull())
            sample = image;
    }
    const double renderMs = double(timer.nsecsElapsed()) / 1e6 / count;
    const qint64 renderPeakKb = peakRssKb();

    // The engine opens each file twice: once to measure it, once to render it.
    timer.restart();
    for (const QueuedFilePtr& file : files)
        blockingWait(PdfRasterizer::measureFirstPage(file->path()));
    const double measureMs = double(timer.nsecsElapsed()) / 1e6 / count;

    timer.restart();
    const PdfProcessingService service;
    const QList<QByteArray> batches = blockingWait(service.batchProcessFiles(files, 20, {}));
    const double engineMs = double(timer.nsecsElapsed()) / 1e6 / count;

    // Where the time around a render goes, on one small invoice image.
    constexpr int rounds = 20;
    timer.restart();
    QByteArray png;
    for (int i = 0; i < rounds; ++i) {
        png.clear();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        sample.save(&buffer, "PNG");
    }
    const double pngMs = double(timer.nsecsElapsed()) / 1e6 / rounds;
    timer.restart();
    PageImage encoded;
    for (int i = 0; i < rounds; ++i)
        encoded = PageImage::encode(sample);
    const double flateMs = double(timer.nsecsElapsed()) / 1e6 / rounds;

    qint64 outputBytes = 0;
    for (const QByteArray& batch : batches)
        outputBytes += batch.size();

    std::printf("files:                          %d (batches of 20: %d, %.1f MB)\n", int(count),
                int(batches.size()), double(outputBytes) / 1e6);
    std::printf("bare render of page 1 at 2x:    %.1f ms/file\n", renderMs);
    std::printf("measuring (open, page count):   %.1f ms/file\n", measureMs);
    std::printf("whole batchProcessFiles:        %.1f ms/file\n", engineMs);
    std::printf("ratio engine / bare render:     %.2f\n", engineMs / renderMs);
    std::printf("peak resident memory:           %.1f MB (%.1f MB after the bare renders)\n",
                double(peakRssKb()) / 1024.0, double(renderPeakKb) / 1024.0);
    std::printf("one %dx%d image: PNG encode %.1f ms (%d kB), RGB+alpha Flate %.1f ms (%d kB)\n",
                sample.width(), sample.height(), pngMs, int(png.size() / 1024), flateMs,
                int((encoded.rgbFlate().size() + encoded.alphaFlate().size()) / 1024));
    return 0;
}
