// Prints how the intake's time grows with the pile: tessavo-impose's intake (folders at any depth, each
// file once however its path is spelled, content and invoice number read through the PDF workers, each
// new file compared with those taken before) over folders of N small distinct PDFs.
//
// Usage: tessavo-bench-intake [N...]   (default: 2500 10000 20000)
// A linear intake keeps the time per file flat as N grows. The wall time is mostly the workers' (and
// moves with the machine's load); the CPU time of this process alone (its UI thread and the hashing
// threads) shows what the intake's own bookkeeping costs.

#include "async/BlockingWait.h"
#include "intake/FileIntake.h"
#include "workers/PdfWorkerPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace tessavo;

namespace {

// A one-page PDF with a line of text of its own, so that no two files share content or number. The
// cross-reference table is left out: the PDF engine rebuilds it, as it does for many real files.
QByteArray smallPdf(int i) {
    const QByteArray text = "(Invoice " + QByteArray::number(i) + ") Tj";
    const QByteArray content = "BT /F1 12 Tf 20 100 Td " + text + " ET";
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
           "4 0 obj << /Length " +
           QByteArray::number(content.size()) + " >> stream\n" + content +
           "\nendstream endobj\n"
           "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
           "trailer << /Root 1 0 R >>\n%%EOF\n";
}

// N files in folders of 500, as a year of downloads sorted by month might be.
void writePile(const QString& root, int count) {
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("%1/d%2").arg(root).arg(i / 500);
        if (i % 500 == 0)
            QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/invoice%2.pdf").arg(folder).arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(smallPdf(i));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {2500, 10000, 20000};

    PdfWorkerPool pool;
    pool.start();
    for (const int count : counts) {
        QTemporaryDir dir;
        writePile(dir.path(), count);
        QList<QueuedFilePtr> files;
        FileIntake::Rules rules;
        rules.sameFileOnce = true;
        rules.identifyWith = &pool;
        FileIntake intake(files, std::move(rules), {});
        QElapsedTimer t;
        t.start();
        const std::clock_t cpuStart = std::clock();
        const FileIntake::Counts taken = blockingWait(intake.take({dir.path()}));
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double seconds = t.nsecsElapsed() / 1e9;
        std::printf("intake of %6d files: %7.1f s, %5.2f ms a file; this process's CPU %6.1f s, %5.2f ms a "
                    "file (%lld taken, %lld duplicates)\n",
                    count, seconds, seconds * 1000 / count, cpu, cpu * 1000 / count,
                    static_cast<long long>(taken.added), static_cast<long long>(taken.duplicates));
        std::fflush(stdout);
    }
    return 0;
}
