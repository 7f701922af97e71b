// The floor of raster sheets: one process rendering page 1 of each PDF of a folder at two pixels per
// point with Qt PDF (annotations drawn), and nothing else: no measuring, no compression, no sheets.
// Prints the median and the best of several rounds.
//
// Usage: tessavo-bench-render-floor FOLDER [ROUNDS]

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fputs("usage: tessavo-bench-render-floor FOLDER [ROUNDS]\n", stderr);
        return 2;
    }
    const QDir folder(args[1]);
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    QStringList paths;
    for (const QString& name : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        paths.append(folder.filePath(name));

    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    std::vector<double> seconds;
    qint64 pixels = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        pixels = 0;
        for (const QString& path : paths) {
            QPdfDocument document;
            document.load(path);
            if (document.pageCount() < 1)
                continue;
            const QSizeF points = document.pagePointSize(0);
            const QImage image =
                document.render(0, QSize(int(points.width() * 2), int(points.height() * 2)), options);
            pixels += qint64(image.width()) * image.height();
        }
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("render floor (one process, page 1 at 2x): median %7.3f s, best %7.3f s, %lld Mpixels, "
                "%lld files\n",
                seconds[seconds.size() / 2], seconds.front(), static_cast<long long>(pixels / 1'000'000),
                static_cast<long long>(paths.size()));
    return 0;
}
