// Prints how the imposition engine, with its pool of PDF worker processes, compares with the bare render
// it is built on (page 1 at 2x, one file after another in one process), on 200 generated invoices; the
// peak memory of the engine's processes together; and how long a worker takes to answer a preview.

#include "RequestHandler.h"
#include "async/BlockingWait.h"
#include "imposition/PdfProcessingService.h"
#include "protocol/PageImage.h"
#include "intake/QueuedFile.h"
#include "support/SampleInvoice.h"
#include "workers/PdfWorkerPool.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

#include <unistd.h>

using namespace tessavo;

namespace {

// VmHWM of a process: its peak resident memory so far, in kB; -1 where /proc cannot tell.
qint64 peakRssKb(const QString& pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// CPU time a process has used so far (user and system), in seconds; 0 where /proc cannot tell.
double cpuSeconds(const QString& pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the parenthesised command name; utime and stime are the 12th and 13th of them.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Forgets this process's peak so far (Linux: "5" to clear_refs resets VmHWM).
void resetPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The system's load over the last minute: other programs take cores from the workers.
QString loadAverage() {
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll().split(' ').first())
                                          : QStringLiteral("unknown");
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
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
    QElapsedTimer timer;

    // The engine first, while this process has not loaded PDFium itself.
    resetPeakRss();
    PdfWorkerPool pool;
    pool.start();
    const PdfProcessingService service(pool);
    // Warm up every worker (process start, PDFium, fonts).
    QList<QFuture<PdfPageSizeInfo>> warmUps;
    for (int i = 0; i < pool.workerCount(); ++i)
        warmUps.append(service.analyzePdf(*files[i]));
    for (const QFuture<PdfPageSizeInfo>& warmUp : std::as_const(warmUps))
        blockingWait(warmUp);
    const double parentCpuBefore = cpuSeconds(QStringLiteral("self"));
    double workersCpuBefore = 0;
    for (const qint64 pid : pool.processIds())
        workersCpuBefore += cpuSeconds(QString::number(pid));
    timer.start();
    const QList<QByteArray> batches = blockingWait(service.batchProcessFiles(files, 20, {}));
    const double engineMs = msSince(timer) / count;
    const double parentCpu = cpuSeconds(QStringLiteral("self")) - parentCpuBefore;
    double workersCpu = -workersCpuBefore;
    for (const qint64 pid : pool.processIds())
        workersCpu += cpuSeconds(QString::number(pid));
    const qint64 parentPeakKb = peakRssKb(QStringLiteral("self"));
    qint64 workersPeakKb = 0;
    for (const qint64 pid : pool.processIds())
        workersPeakKb += peakRssKb(QString::number(pid));

    // The preview's first picture of a file no worker has seen: a page 800 pixels wide, to pixels.
    timer.restart();
    const PdfWorkerReply preview = blockingWait(pool.submit(
        PdfWorkerRequest::renderToWidth(files.last()->path(), 0, 800), PdfWorkerPool::Priority::Interactive));
    const double previewMs = msSince(timer);
    // The same with a worker that has still to start.
    PdfWorkerPool coldPool({}, 1);
    timer.restart();
    blockingWait(coldPool.submit(PdfWorkerRequest::renderToWidth(files.first()->path(), 0, 800),
                                 PdfWorkerPool::Priority::Interactive));
    const double coldPreviewMs = msSince(timer);

    // The floor: the bare render, file after file, in this process.
    const RequestHandler handler{PdfWorkerLimits()};
    const auto bareRender = [&handler](const QueuedFilePtr& file) {
        return handler
            .handle(PdfWorkerRequest::renderAtScale(file->path(), 0, 2, PdfWorkerRequest::Encoding::Pixels))
            .pixels;
    };
    bareRender(files[0]);
    timer.restart();
    QImage sample;
    for (const QueuedFilePtr& file : files) {
        const QImage image = bareRender(file);
        if (sample.isNull())
            sample = image;
    }
    const double renderMs = msSince(timer) / count;

    // What a worker does for each file of the run, in this process: measure it, render it to planes.
    timer.restart();
    for (const QueuedFilePtr& file : files)
        handler.handle(PdfWorkerRequest::measure(file->path()));
    const double measureMs = msSince(timer) / count;
    timer.restart();
    for (const QueuedFilePtr& file : files)
        handler.handle(
            PdfWorkerRequest::renderAtScale(file->path(), 0, 2, PdfWorkerRequest::Encoding::Planes));
    const double planesMs = msSince(timer) / count;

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
    const double pngMs = msSince(timer) / rounds;
    timer.restart();
    PageImage encoded;
    for (int i = 0; i < rounds; ++i)
        encoded = PageImage::encode(sample);
    const double flateMs = msSince(timer) / rounds;

    qint64 outputBytes = 0;
    for (const QByteArray& batch : batches)
        outputBytes += batch.size();

    std::printf("files:                          %d (batches of 20: %d, %.1f MB)\n", int(count),
                int(batches.size()), double(outputBytes) / 1e6);
    std::printf("bare render of page 1 at 2x:    %.1f ms/file (one process, one file after another)\n",
                renderMs);
    std::printf("a worker's share, in one process: measure %.1f ms/file, render to planes %.1f ms/file\n",
                measureMs, planesMs);
    std::printf("whole batchProcessFiles:        %.1f ms/file (%d worker processes)\n", engineMs,
                pool.workerCount());
    std::printf("ratio engine / bare render:     %.2f\n", engineMs / renderMs);
    std::printf("CPU time of the run:            engine %.2f s, workers %.2f s, in %.2f s (load %s)\n",
                parentCpu, workersCpu, engineMs * count / 1000, qPrintable(loadAverage()));
    std::printf("peak resident memory:           %.1f MB (engine %.1f MB + workers %.1f MB)\n",
                double(parentPeakKb + workersPeakKb) / 1024.0, double(parentPeakKb) / 1024.0,
                double(workersPeakKb) / 1024.0);
    std::printf("preview, first picture:         %.1f ms (%dx%d; %.1f ms when the worker must start)\n",
                previewMs, preview.pixels.width(), preview.pixels.height(), coldPreviewMs);
    std::printf("one %dx%d image: PNG encode %.1f ms (%d kB), RGB+alpha Flate %.1f ms (%d kB)\n",
                sample.width(), sample.height(), pngMs, int(png.size() / 1024), flateMs,
                int((encoded.rgbFlate().size() + encoded.alphaFlate().size()) / 1024));
    return 0;
}
