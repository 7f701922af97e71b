// What a run pays for OFD invoices and photos through the real worker processes, beside PDF invoices of
// the same page: each file read as the list and a run read it (page count, sizes, text, hash, and page 1
// placed: rendered at twice its size, or as a vector page), all workers busy. Also the worker's start-up,
// since it became a GUI application on the offscreen platform: spawn to ready, and the first OFD request
// (which loads the font database). Figures are medians of several rounds on a shared machine.
//
// Usage: tessavo-bench-formats [FILES] [DIR]
// With DIR, the sample e-invoice and a photographed receipt are written there to be looked at.

#include "async/BlockingWait.h"
#include "ofd/OfdDocument.h"
#include "ofd/OfdRenderer.h"
#include "support/OfdFixture.h"
#include "support/PictureFiles.h"
#include "protocol/PdfWorkerLimits.h"
#include "workers/PdfWorkerPool.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessavo;

namespace {

constexpr int rounds = 3;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QStringList writeCopies(const QString& folder, const QString& ending, const QByteArray& bytes, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/f%2.%3").arg(folder).arg(i).arg(ending);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        paths.append(path);
    }
    return paths;
}

double filesPerSecond(PdfWorkerPool& pool, const QStringList& paths, PdfWorkerRequest::Placement place) {
    std::vector<double> seconds;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        QList<QFuture<PdfWorkerReply>> replies;
        for (const QString& path : paths)
            replies.append(pool.submit(PdfWorkerRequest::read(path, place, false)));
        for (QFuture<PdfWorkerReply>& reply : replies)
            blockingWait(reply);
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    return paths.size() / median(seconds);
}

// Spawn to the worker's "ready" message, in milliseconds.
double startUp() {
    std::vector<double> ms;
    for (int r = 0; r < 7; ++r) {
        QProcess worker;
        QElapsedTimer timer;
        timer.start();
        worker.start(QStringLiteral(TESSAVO_WORKER),
                     {QStringLiteral("--memory-limit"), QString::number(qint64(1) << 30),
                      QStringLiteral("--max-file-size"), QString::number(qint64(256) << 20)});
        if (!worker.waitForReadyRead(60000))
            qFatal("the worker did not start");
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        worker.closeWriteChannel();
        worker.waitForFinished();
    }
    return median(ms);
}

// A till receipt photographed on a grey desk, 200 dpi, stored turned as phones store it: EXIF puts it
// upright.
QByteArray photographedReceipt() {
    QImage upright(900, 1500, QImage::Format_RGB32);
    upright.fill(QColor(120, 124, 130));
    QPainter painter(&upright);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 248, 240));
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRect(110, 60, 680, 1380));
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(46);
    painter.setFont(font);
    painter.drawText(QRect(110, 110, 680, 80), Qt::AlignHCenter, QStringLiteral("停车收费小票"));
    font.setPixelSize(34);
    painter.setFont(font);
    const QStringList lines{QStringLiteral("车牌：粤B·12345"),
                            QStringLiteral("入场：2026-12-01 08:12"),
                            QStringLiteral("出场：2026-12-01 18:40"),
                            QStringLiteral("时长：10 小时 28 分"),
                            QStringLiteral("应收：¥35.00"),
                            QStringLiteral("实收：¥35.00"),
                            QStringLiteral("收费员：002"),
                            QStringLiteral("谢谢惠顾")};
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(170, 300 + i * 120), lines[i]);
    painter.end();
    QImage stored = upright.transformed(QTransform().rotate(-90));
    stored.setDotsPerMeterX(qRound(200 / 0.0254));
    stored.setDotsPerMeterY(qRound(200 / 0.0254));
    return testing::withOrientation(testing::encode(stored, "JPEG"), 6);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(2, atoi(argv[1])) : 40;
    QTemporaryDir dir;
    const QByteArray ofd = OfdFixture::sampleInvoice(OfdFixture::png({33, 33}, Qt::black)).bytes();
    QByteArray pdf;
    {
        auto document = ofd::OfdDocument::open(ofd);
        pdf = ofd::OfdRenderer::renderPdf(*document, 0);
    }
    // A 12-megapixel phone photo would dwarf the rest; a receipt at 1600 x 3000 is what scans give.
    const QByteArray photo =
        testing::withOrientation(testing::encode(testing::picture({3000, 1600}, 1, 1), "JPEG"), 6);

    if (argc > 2) {
        const QString out = QString::fromLocal8Bit(argv[2]);
        QFile invoice(out + QStringLiteral("/电子发票.ofd"));
        QFile receipt(out + QStringLiteral("/停车小票.jpg"));
        if (!invoice.open(QIODevice::WriteOnly) || !receipt.open(QIODevice::WriteOnly) ||
            invoice.write(ofd) != ofd.size() || receipt.write(photographedReceipt()) < 0)
            qFatal("cannot write the samples in %s", argv[2]);
    }
    std::printf("worker start-up (spawn to ready): %.1f ms\n", startUp());
    PdfWorkerPool pool;
    pool.start();
    {
        const QStringList one = writeCopies(dir.path(), QStringLiteral("first.ofd"), ofd, 1);
        QElapsedTimer timer;
        timer.start();
        blockingWait(pool.submit(PdfWorkerRequest::read(one[0], PdfWorkerRequest::Placement::Render, false)));
        std::printf("first OFD read by a fresh pool (fonts loaded): %.1f ms\n",
                    double(timer.nsecsElapsed()) / 1e6);
    }
    const QStringList ofds = writeCopies(dir.path(), QStringLiteral("ofd"), ofd, count);
    const QStringList pdfs = writeCopies(dir.path(), QStringLiteral("pdf"), pdf, count);
    const QStringList photos = writeCopies(dir.path(), QStringLiteral("jpg"), photo, count);
    std::printf("%d files each, %d workers; sample e-invoice %lld bytes (as PDF %lld), photo %lld bytes\n",
                count, pool.workerCount(), static_cast<long long>(ofd.size()),
                static_cast<long long>(pdf.size()), static_cast<long long>(photo.size()));
    using P = PdfWorkerRequest::Placement;
    std::printf("raster: OFD %7.1f  PDF %7.1f  photo %7.1f  files/s\n", filesPerSecond(pool, ofds, P::Render),
                filesPerSecond(pool, pdfs, P::Render), filesPerSecond(pool, photos, P::Render));
    std::printf("vector: OFD %7.1f  PDF %7.1f  photo %7.1f  files/s\n", filesPerSecond(pool, ofds, P::Vector),
                filesPerSecond(pool, pdfs, P::Vector), filesPerSecond(pool, photos, P::Vector));
    return 0;
}
