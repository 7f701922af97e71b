// Writes a pile of N small one-page invoices into a folder, for runs of tessavo-impose on thousands of
// files (bench/run_bench_impose_memory.sh). One invoice is drawn; the others are copies of it told apart
// by a comment after its end, which PDF readers ignore, so that no two files have the same bytes.
// Usage: tessavo-bench-pile FOLDER N
//        tessavo-bench-pile FOLDER sample   (the benchmarks' 200 varied invoices, writeSamplePile)
//        tessavo-bench-pile FOLDER qr       (200 digital invoices with a QR code and a text layer)

#include "support/QrInvoice.h"
#include "support/SampleInvoice.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[2] == QStringLiteral("sample")) {
        QDir().mkpath(args[1]);
        const QStringList paths = tessavo::bench::writeSamplePile(args[1]);
        std::printf("%lld invoices in %s\n", static_cast<long long>(paths.size()), qPrintable(args[1]));
        return 0;
    }
    if (args.size() == 3 && args[2] == QStringLiteral("qr")) {
        QDir().mkpath(args[1]);
        const QStringList paths = tessavo::bench::writeQrPile(args[1]);
        if (paths.isEmpty())
            return 1;
        std::printf("%lld invoices in %s\n", static_cast<long long>(paths.size()), qPrintable(args[1]));
        return 0;
    }
    bool ok = false;
    const int count = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || count < 1) {
        std::fputs("usage: tessavo-bench-pile FOLDER N\n", stderr);
        return 2;
    }
    const QDir folder(args[1]);
    QDir().mkpath(folder.path());
    const QString first = folder.filePath(QStringLiteral("invoice_00000.pdf"));
    tessavo::bench::writeInvoice(first, QSizeF(24 / 2.54 * 72, 14 / 2.54 * 72), 1, 0);
    QFile source(first);
    if (!source.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = source.readAll();
    for (int i = 1; i < count; ++i) {
        QFile copy(folder.filePath(QStringLiteral("invoice_%1.pdf").arg(i, 5, 10, QLatin1Char('0'))));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes + "% copy " + QByteArray::number(i) + "\n") < 0)
            return 1;
    }
    std::printf("%d invoices in %s\n", count, qPrintable(folder.path()));
    return 0;
}
