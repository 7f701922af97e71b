// Runs the engine over the benchmark's 200 sample invoices in raster mode and in vector mode (the whole
// batchProcessFiles run with its worker pool: measuring, rendering or reading vector pages in the workers,
// pairing, batches of 20 sheets) and prints the time and output size of each, with the parts of the
// vector time. Each mode runs several rounds in one process; the median and the best round are printed,
// since a shared machine slows some rounds down.
//
// Usage: tessavo-bench-vector [FOLDER]
// With FOLDER, the pile is written there and kept, so that bench/vector_2up_pymupdf.py FOLDER can do the
// same vector placement with PyMuPDF for comparison.

#include "VectorPageReader.h"
#include "async/BlockingWait.h"
#include "imposition/PdfProcessingService.h"
#include "protocol/VectorPage.h"
#include "intake/QueuedFile.h"
#include "protocol/NativePath.h"
#include "support/SampleInvoice.h"
#include "workers/PdfWorkerPool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessavo;

namespace {

constexpr qsizetype sheetsPerBatch = 20;
constexpr int rasterRounds = 3;
constexpr int vectorRounds = 7;

struct Figures {
    double seconds = 0;
    qint64 bytes = 0;
    qsizetype batches = 0;
};

Figures impose(const PdfProcessingService& engine, const QList<QueuedFilePtr>& files, SheetMode mode) {
    QElapsedTimer timer;
    timer.start();
    Figures figures;
    SheetOptions options;
    options.mode = mode;
    const PdfProcessingService::BatchCallback count =
        [&figures](const QByteArray& batch, qsizetype, const QList<PdfProcessingService::PlacedFile>&) {
            figures.bytes += batch.size();
            ++figures.batches;
        };
    blockingWait(engine.batchProcessFiles(files, sheetsPerBatch, {}, count, options));
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    return figures;
}

struct Rounds {
    double median = 0;
    double best = 0;
    Figures last;
};

Rounds rounds(int count, const std::function<Figures()>& round) {
    QList<double> seconds;
    Rounds result;
    for (int i = 0; i < count; ++i) {
        result.last = round();
        seconds.append(result.last.seconds);
    }
    std::sort(seconds.begin(), seconds.end());
    result.median = seconds.at(seconds.size() / 2);
    result.best = seconds.first();
    return result;
}

Figures timed(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return Figures{double(timer.nsecsElapsed()) / 1e9, 0, 0};
}

void print(const char* what, const Rounds& rounds) {
    std::printf("%-34s median %7.3f s, best %7.3f s", what, rounds.median, rounds.best);
    if (rounds.last.bytes > 0)
        std::printf(", %6.2f MB in %d batches", double(rounds.last.bytes) / 1e6, int(rounds.last.batches));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    const QStringList paths = tessavo::bench::writeSamplePile(folder);

    QList<QueuedFilePtr> files;
    for (const QString& path : paths)
        files.append(makeQueuedFile(path));
    PdfWorkerPool pool;
    pool.start();
    const PdfProcessingService engine(pool);
    // Warm up the workers, qpdf and the thread pool.
    blockingWait(engine._rasterizePage(QueuedFile(paths[0])));
    blockingWait(pool.submit(PdfWorkerRequest::vector(paths[0], 0)));
    VectorPageReader::extract(NativePath::fromQString(paths[0]), 0);

    const Rounds raster = rounds(rasterRounds, [&] { return impose(engine, files, SheetMode::Raster); });
    const Rounds vector = rounds(vectorRounds, [&] { return impose(engine, files, SheetMode::Vector); });
    const Rounds measuring = rounds(vectorRounds, [&] {
        return timed([&] {
            for (const QString& path : paths)
                blockingWait(engine.analyzePdf(QueuedFile(path)));
        });
    });
    qint64 vectorPageBytes = 0;
    const Rounds extracting = rounds(vectorRounds, [&] {
        return timed([&] {
            vectorPageBytes = 0;
            for (const QString& path : paths)
                vectorPageBytes += VectorPageReader::extract(NativePath::fromQString(path), 0).pdf().size();
        });
    });

    // The workers' part: every vector page asked for at once, as the engine's read-ahead does.
    const Rounds workerPages = rounds(vectorRounds, [&] {
        return timed([&] {
            QList<QFuture<PdfWorkerReply>> replies;
            for (const QString& path : paths)
                replies.append(pool.submit(PdfWorkerRequest::vector(path, 0)));
            for (const QFuture<PdfWorkerReply>& reply : replies)
                blockingWait(reply);
        });
    });

    std::printf("files: %d in %s, %d worker processes\n", int(paths.size()), qPrintable(folder),
                pool.workerCount());
    print("raster sheets:", raster);
    print("vector sheets:", vector);
    print("  measuring alone (PDFium):", measuring);
    print("  VectorPage::extract alone:", extracting);
    print("  vector pages from the workers:", workerPages);
    std::printf("  vector pages: %.1f kB each\n", double(vectorPageBytes) / 1e3 / double(paths.size()));
    std::printf("vector / raster: time %.3f, size %.3f\n", vector.median / raster.median,
                double(vector.last.bytes) / double(raster.last.bytes));
    return 0;
}
