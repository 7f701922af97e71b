// The print history's costs on a large file, and the costs of telling invoices apart: how long a batch
// takes to be recorded (each commit is synced to the disk), what the history page's and the intake's
// queries cost when the file holds many invoices, the CSV export, and hashing the 200-invoice pile.
//
// Usage: tessavo-bench-history [--invoices N] [--folder DIR]
// N invoices (default 100000) are recorded first, in batches of 1000. DIR (default: a temporary folder)
// holds the database and the pile; put it on the disk the users' data folder is on.

#include "async/BlockingWait.h"
#include "history/HistoryStore.h"
#include "invoices/ContentHash.h"
#include "invoices/InvoiceNumber.h"
#include "support/SampleInvoice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tessavo;

namespace {

const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);

QString sha(int i) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex());
}

QString number(int i) {
    return QStringLiteral("2431200000%1").arg(i, 10, 10, QLatin1Char('0'));
}

InvoiceFile invoice(int i) {
    return {QStringLiteral("D:/发票/2026/inv_%1.pdf").arg(i, 6, 10, QLatin1Char('0')),
            sha(i),
            {680.3, 396.85},
            i % 3 == 0 ? QString() : number(i)};
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

template <typename Call>
double timed(Call call) {
    QElapsedTimer timer;
    timer.start();
    call();
    return msSince(timer);
}

void line(const char* what, double ms) {
    std::printf("%-52s %10.2f ms\n", what, ms);
}

} // namespace

int main(int argc, char** argv) {
    // QPdfWriter needs a GUI application for the pile's fonts; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int invoices = 100000;
    QString folder;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--invoices"))
            invoices = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--folder"))
            folder = args[i + 1];
    }
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();

    // Telling invoices apart.
    QDir().mkpath(folder + QStringLiteral("/pile"));
    const QStringList pile = bench::writeSamplePile(folder + QStringLiteral("/pile"));
    qint64 pileBytes = 0;
    for (const QString& path : pile)
        pileBytes += QFileInfo(path).size();
    QList<QFuture<QString>> hashing;
    const double hashMs = timed([&] {
        for (const QString& path : pile)
            hashing.append(ContentHash::ofFile(path));
        for (QFuture<QString>& future : hashing)
            future.waitForFinished();
    });
    std::printf("pile: %lld files, %.1f MB\n", qlonglong(pile.size()), double(pileBytes) / 1e6);
    line("ContentHash of the whole pile (2 threads)", hashMs);
    const QString pageText = QStringLiteral(
        "电子发票（增值税专用发票）\n发票号码：24312000000012345678\n开票日期：2024年05月20日\n"
        "购买方信息 名称：上海示例科技有限公司\n统一社会信用代码/纳税人识别号：91310115MA1K4ABC12\n"
        "销售方信息 名称：杭州样本服务有限公司\n统一社会信用代码/纳税人识别号：913301061234567890\n"
        "*信息技术服务*技术服务费 次 1 1886.79 1886.79 6% 113.21\n合 计 ¥1886.79 ¥113.21\n"
        "价税合计（大写） 贰仟元整 （小写）¥2000.00\n开票人：张三");
    constexpr int finds = 2000;
    const double findMs = timed([&] {
        for (int i = 0; i < finds; ++i)
            InvoiceNumber::find(pageText);
    });
    line("InvoiceNumber::find, one page's text (mean)", findMs / finds);

    // The history.
    const QString path = folder + QStringLiteral("/history.sqlite");
    QFile::remove(path);
    {
        HistoryStore store(path);
        line("open a new file (create the schema)", timed([&] { blockingWait(store.open()); }));
        const qint64 run = blockingWait(store.beginRun({start, RunMode::Print, "office"}));
        const double fillMs = timed([&] {
            for (int first = 0; first < invoices; first += 1000) {
                BatchRecord batch{run,
                                  start.addSecs(first),
                                  InvoiceOutcome::Printed,
                                  "office",
                                  QStringLiteral("批次_%1").arg(first / 1000 + 1),
                                  {}};
                for (int i = first; i < std::min(first + 1000, invoices); ++i)
                    batch.invoices.append(invoice(i));
                blockingWait(store.recordBatch(batch));
            }
        });
        std::printf("history: %d invoices recorded in %.0f ms, file %.1f MB\n", invoices, fillMs,
                    double(QFileInfo(path).size()) / 1e6);
    }

    HistoryStore store(path);
    line("open an existing file", timed([&] { blockingWait(store.open()); }));
    const qint64 run = blockingWait(store.beginRun({start.addDays(1), RunMode::Print, "office"}));
    QList<double> batchMs;
    for (int b = 0; b < 50; ++b) {
        BatchRecord batch{run,      start.addDays(1).addSecs(b),          InvoiceOutcome::Printed,
                          "office", QStringLiteral("批次_%1").arg(b + 1), {}};
        for (int i = 0; i < 10; ++i)
            batch.invoices.append(invoice(invoices + b * 10 + i));
        batchMs.append(timed([&] { blockingWait(store.recordBatch(batch)); }));
    }
    std::sort(batchMs.begin(), batchMs.end());
    line("record a batch of 10 invoices (median of 50)", batchMs[batchMs.size() / 2]);
    line("record a batch of 10 invoices (slowest of 50)", batchMs.last());

    line("newest 200 invoices", timed([&] { blockingWait(store.invoices({QString(), 200})); }));
    line("filter by name, newest 200", timed([&] { blockingWait(store.invoices({"inv_0123", 200})); }));
    line("filter by number part, newest 200", timed([&] {
             blockingWait(store.invoices({"0000012345", 200}));
         }));
    QStringList hashes;
    QStringList numbers;
    for (int i = 0; i < 200; ++i) {
        hashes.append(sha(i * 397 % (invoices * 2)));
        numbers.append(number(i * 397 % (invoices * 2)));
    }
    line("printed before? 200 contents", timed([&] { blockingWait(store.printedBefore(hashes)); }));
    line("printed before? 200 numbers", timed([&] { blockingWait(store.numbersPrintedBefore(numbers)); }));
    const QString csv = folder + QStringLiteral("/history.csv");
    const double exportMs = timed([&] { blockingWait(store.exportCsv(csv, InvoiceQuery{})); });
    std::printf("%-52s %10.2f ms (%.1f MB)\n", "export every invoice to CSV", exportMs,
                double(QFileInfo(csv).size()) / 1e6);
    return 0;
}
