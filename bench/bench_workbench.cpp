// Prints what the workbench costs where lists grow: adding a folder tree of 20,000 entries (against a
// plain recursive listing of the same tree, and the longest stall of the window's event loop meanwhile),
// and rebuilding the home screen with 200 files and 100,000 log lines against 2 of each; and how long the
// preview takes from selecting an invoice to showing its first page.

#include "async/BlockingWait.h"
#include "config/PreferencesService.h"
#include "home/HomePageState.h"
#include "pages/HomePage.h"
#include "pages/PreviewPane.h"
#include "platform/FileChooser.h"
#include "support/SampleInvoice.h"
#include "workers/PdfWorkerPool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace tessavo;

namespace {

// 20,000 entries: 400 folders of 49 entries (a few PDFs, the rest other files), spread over 3 levels.
int makeTree(const QString& root) {
    int entries = 0;
    int pdfs = 0;
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 20; ++b) {
            const QString folder = QStringLiteral("%1/a%2/b%3").arg(root).arg(a).arg(b);
            QDir().mkpath(folder);
            entries += (b == 0 ? 2 : 1);
            for (int f = 0; f < 49; ++f) {
                const bool pdf = f == 0 || (f == 1 && b % 3 == 0);
                QFile file(QStringLiteral("%1/f%2.%3").arg(folder).arg(f).arg(pdf ? "pdf" : "txt"));
                file.open(QIODevice::WriteOnly);
                pdfs += pdf;
                ++entries;
            }
        }
    }
    std::printf("tree: %d entries, %d PDF files\n", entries, pdfs);
    return pdfs;
}

double plainListingMs(const QString& root) {
    QElapsedTimer t;
    t.start();
    std::size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(QFile::encodeName(root).toStdString());
         it != std::filesystem::recursive_directory_iterator(); ++it)
        ++n;
    return t.nsecsElapsed() / 1e6;
}

// The longest gap between ticks of a 5 ms timer on the UI thread while `work` runs.
struct StallMeter {
    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longestMs = 0;
    StallMeter() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longestMs = std::max(longestMs, sinceTick.restart()); });
        sinceTick.start();
        timer.start();
    }
};

class NoChooser : public FileChooser {
public:
    QFuture<std::optional<QStringList>> pickFiles() override {
        return QtFuture::makeReadyFuture(std::optional<QStringList>());
    }
    QFuture<std::optional<QString>> pickFolder() override {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<std::optional<QString>> pickSaveFile(const QString&) override {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
};

void intake(const QString& root) {
    plainListingMs(root); // warm the file system's caches for both
    double listing = 1e9;
    double adding = 1e9;
    qint64 stall = 0;
    for (int round = 0; round < 3; ++round) {
        listing = std::min(listing, plainListingMs(root));
        HomePageState state(
            {.chooser = std::make_shared<NoChooser>(), .maxFileCount = [] { return qint64(200); }});
        StallMeter meter;
        QElapsedTimer t;
        t.start();
        const QStringList paths{root};
        blockingWait(state._processIncomingFiles(paths));
        adding = std::min(adding, t.nsecsElapsed() / 1e6);
        stall = std::max(stall, meter.longestMs);
    }
    std::printf("plain recursive listing: %.1f ms\n", listing);
    std::printf("intake of the tree:      %.1f ms (%.2fx the listing)\n", adding, adding / listing);
    std::printf("longest event-loop stall during intake: %lld ms\n", static_cast<long long>(stall));
}

struct RebuildCost {
    double rebuildUs; // one state change and the rebuild it causes
    double paintUs;   // one frame of the whole screen
};

// On a shown 1024 x 720 home screen with the log pane open and a file selected.
RebuildCost rebuildCost(const QString& root, int files, int lines) {
    QTemporaryDir prefsDir;
    PreferencesService prefs(prefsDir.filePath(QStringLiteral("prefs.ini")));
    HomePage page({.chooser = std::make_shared<NoChooser>(), .maxFileCount = [] { return qint64(200); }},
                  prefs);
    page.resize(1024, 720);
    page.show();
    HomePageState& state = page.state();
    state.toggleLog();
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString path = QStringLiteral("%1/file%2.pdf").arg(root).arg(i);
        QFile(path).open(QIODevice::WriteOnly);
        paths.append(path);
    }
    blockingWait(state._processIncomingFiles(paths));
    for (qsizetype i = state.logs().size(); i < lines; ++i)
        state._addLog(QStringLiteral("已添加 1 个新文件 (总计: %1 个)").arg(i));
    state.selectFile(state.files().first());
    QApplication::processEvents();

    constexpr int rounds = 2000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        // A log line, a drag highlight on and off: each a change and a rebuild.
        state._addLog(QStringLiteral("line"));
        state.setDragging(i % 2 == 0);
    }
    const double rebuild = t.nsecsElapsed() / 1e3 / (rounds * 2);
    state.setDragging(false);
    QApplication::processEvents();

    constexpr int frames = 100;
    t.restart();
    for (int i = 0; i < frames; ++i)
        page.repaint();
    return {rebuild, t.nsecsElapsed() / 1e3 / frames};
}

// From selecting an invoice in the list to its first page on screen, on a shown home screen whose PDF
// workers have started, as the application's have; each a file the workers have not seen.
void previewFirstPicture(const QString& folder) {
    QTemporaryDir prefsDir;
    PreferencesService prefs(prefsDir.filePath(QStringLiteral("prefs.ini")));
    auto pool = std::make_shared<PdfWorkerPool>();
    pool->start();
    HomePage page({.chooser = std::make_shared<NoChooser>(),
                   .maxFileCount = [] { return qint64(200); },
                   .pdfWorkers = pool},
                  prefs);
    page.resize(1024, 720);
    page.show();
    HomePageState& state = page.state();
    QStringList paths;
    for (int i = 0; i < 21; ++i) {
        const QString path = QStringLiteral("%1/invoice%2.pdf").arg(folder).arg(i);
        // Every fourth one A4, the others small.
        bench::writeInvoice(path, i % 4 == 3 ? QSizeF(595.28, 841.89) : QSizeF(680.31, 396.85), 1, i);
        paths.append(path);
    }
    blockingWait(state._processIncomingFiles(paths));

    QList<double> times;
    for (const QueuedFilePtr& file : state.files()) {
        QElapsedTimer t;
        t.start();
        state.selectFile(file);
        PdfPageView* viewer = page.preview()->viewer();
        QEventLoop loop;
        QObject::connect(viewer, &PdfPageView::pageShown, &loop, &QEventLoop::quit);
        loop.exec();
        times.append(t.nsecsElapsed() / 1e6);
    }
    times.removeFirst(); // the workers' first render
    std::sort(times.begin(), times.end());
    std::printf("preview, selecting to first picture: median %.1f ms, slowest %.1f ms (%lld invoices)\n",
                times.at(times.size() / 2), times.last(), static_cast<long long>(times.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString tree = dir.path() + QStringLiteral("/tree");
    makeTree(tree);
    intake(tree);

    const QString small = dir.path() + QStringLiteral("/small");
    const QString large = dir.path() + QStringLiteral("/large");
    QDir().mkpath(small);
    QDir().mkpath(large);
    const RebuildCost few = rebuildCost(small, 2, 2);
    const RebuildCost many = rebuildCost(large, 200, 100000);
    const RebuildCost screenful = rebuildCost(large, 20, 1000);
    std::printf("rebuild after a change, 2 files and 2 log lines:         %.1f us\n", few.rebuildUs);
    std::printf("rebuild after a change, 200 files and 100,000 log lines: %.1f us (%.2fx)\n", many.rebuildUs,
                many.rebuildUs / few.rebuildUs);
    // Painting costs the rows in view: a full list view paints a screenful of rows, a list of 2 paints 2.
    std::printf("paint of the whole screen, 2 files and 2 log lines:         %.0f us\n", few.paintUs);
    std::printf("paint of the whole screen, 200 files and 100,000 log lines: %.0f us (%.2fx)\n", many.paintUs,
                many.paintUs / few.paintUs);
    std::printf("paint of the whole screen, 20 files (a screenful) and 1,000 log lines: %.0f us\n",
                screenful.paintUs);

    const QString invoices = dir.path() + QStringLiteral("/invoices");
    QDir().mkpath(invoices);
    previewFirstPicture(invoices);
    return 0;
}
