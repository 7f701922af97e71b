// A print run of 200 generated invoices, in print mode through the CUPS server that CUPS_SERVER names
// (bench/run_bench_print.sh starts a private one) and in preview mode with a launcher that opens nothing.
// Prints the times, checks the log from top to bottom, and reports the longest stall of the event loop,
// seen by a timer that ticks every 10 ms on the UI thread while the run goes on.
//
// Usage: tessavo-bench-print [--pause-ms N] [--mode print|preview|both]
// The pause between batches is 5 s unless --pause-ms says otherwise.

#include "DefaultPrintService.h"
#include "async/BlockingWait.h"
#include "imposition/PdfProcessingService.h"
#include "intake/QueuedFile.h"
#include "printing/BatchOutput.h"
#include "printing/PrintRun.h"
#include "support/SampleInvoice.h"
#include "workers/PdfWorkerPool.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace tessavo;

namespace {

// Says yes without opening anything: the desktop's opener has no place in a benchmark.
class NullLauncher : public UrlLauncher {
public:
    QFuture<bool> openUrl(const QUrl&) override {
        ++opened;
        return QtFuture::makeReadyFuture(true);
    }
    int opened = 0;
};

// The longest gap between two ticks of a 10 ms timer on this thread.
class StallMeter {
public:
    StallMeter() {
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            const double gapMs = double(now - _last) / 1e6;
            if (gapMs > _longestMs) {
                _longestMs = gapMs;
                _longestEndedAtMs = double(now) / 1e6;
            }
            if (gapMs > 100)
                ++_over100;
            _last = now;
        });
    }
    void start() {
        _clock.start();
        _last = 0;
        _timer.start();
    }
    void stop() { _timer.stop(); }
    double longestMs() const { return _longestMs; }
    // Since start(), on the clock the log is timed with when both start together.
    double longestEndedAtMs() const { return _longestEndedAtMs; }
    int over100() const { return _over100; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    double _longestMs = 0;
    double _longestEndedAtMs = 0;
    int _over100 = 0;
};

struct Timed {
    double ms;
    QString line;
};

// The log read from top to bottom, as a print run of B batches writes it; an empty text when it is right.
QString checkLog(const QList<Timed>& log, qsizetype fileCount, qsizetype batchCount, bool preview) {
    QStringList lines;
    for (const Timed& entry : log)
        lines.append(entry.line);
    qsizetype at = 0;
    const auto expect = [&](const QString& wanted) -> bool {
        if (at < lines.size() && lines[at] == wanted) {
            ++at;
            return true;
        }
        return false;
    };
    if (!expect(QStringLiteral("开始处理 %1 个文件...").arg(fileCount)))
        return QStringLiteral("no start line");
    while (at < lines.size() && !lines[at].startsWith(QStringLiteral("\n生成了 ")))
        ++at; // the engine's own lines
    if (!expect(QStringLiteral("\n生成了 %1 个批次").arg(batchCount)))
        return QStringLiteral("no batch count line");
    for (qsizetype i = 1; i <= batchCount; ++i) {
        const QString name = QStringLiteral("批次_%1").arg(i);
        if (!expect(QStringLiteral("\n打印批次 %1/%2...").arg(i).arg(batchCount)) ||
            !expect(QStringLiteral("打印: ") + name))
            return QStringLiteral("batch %1 does not start as it should").arg(i);
        if (preview) {
            if (!expect(QStringLiteral("预览模式: 保存并打开文件...")) || at >= lines.size() ||
                !lines[at++].startsWith(QStringLiteral("✓ 预览文件已打开: ")))
                return QStringLiteral("batch %1 was not previewed: %2").arg(i).arg(lines.value(at - 1));
        } else if (!expect(QStringLiteral("✓ 打印成功: ") + name)) {
            return QStringLiteral("batch %1 was not printed: %2").arg(i).arg(lines.value(at));
        }
        if (i < batchCount && !expect(QStringLiteral("等待 5 秒以保护打印机...")))
            return QStringLiteral("no pause after batch %1").arg(i);
    }
    if (!expect(QStringLiteral("\n✓ 全部完成!")) || at != lines.size())
        return QStringLiteral("the run does not end with the end line");
    return {};
}

void runMode(const QList<QueuedFilePtr>& files, bool preview, std::chrono::milliseconds pause,
             const QString& previewFolder) {
    const auto pdfWorkers = std::make_shared<PdfWorkerPool>();
    pdfWorkers->start();
    const PdfProcessingService engine(*pdfWorkers);
    const auto launcher = std::make_shared<NullLauncher>();
    const BatchOutput output(
        makeDefaultPrintService(pdfWorkers), launcher, [previewFolder] { return previewFolder; },
        [preview] { return preview; });
    const PrintRun run(pause);

    QList<Timed> log;
    QElapsedTimer clock;
    const LogCallback onLog = [&log, &clock](const QString& line) {
        log.append({double(clock.nsecsElapsed()) / 1e6, line});
    };
    StallMeter stalls;
    clock.start();
    stalls.start();
    const PrintRun::Result result = blockingWait(run.run(files, 5, engine, output, onLog));
    stalls.stop();
    const double totalMs = double(clock.nsecsElapsed()) / 1e6;

    // Engine: start line to batch-count line. Output of a batch: its "打印: " line to its last line.
    double engineMs = 0;
    double outputSumMs = 0;
    double outputMaxMs = 0;
    double started = -1;
    for (qsizetype i = 0; i < log.size(); ++i) {
        const QString& line = log[i].line;
        if (line.startsWith(QStringLiteral("\n生成了 ")))
            engineMs = log[i].ms;
        if (line.startsWith(QStringLiteral("打印: ")))
            started = log[i].ms;
        if (started >= 0 && (line.startsWith(QStringLiteral("✓ ")) || line.startsWith(QStringLiteral("✗ ")) ||
                             line.startsWith(QStringLiteral("错误: ")))) {
            outputSumMs += log[i].ms - started;
            outputMaxMs = std::max(outputMaxMs, log[i].ms - started);
            started = -1;
        }
    }
    const QString problem = checkLog(log, files.size(), result.batchCount, preview);
    // What the run was doing when the loop stalled longest: the last line logged before the stall began.
    QString duringStall = QStringLiteral("(before the first line)");
    for (const Timed& entry : log) {
        if (entry.ms > stalls.longestEndedAtMs() - stalls.longestMs())
            break;
        duringStall = entry.line.trimmed();
    }

    std::printf("\n== %s mode (pause %lld ms)\n", preview ? "preview" : "print",
                static_cast<long long>(pause.count()));
    std::printf("batches:                         %lld, %lld not printed or previewed\n",
                static_cast<long long>(result.batchCount), static_cast<long long>(result.failedCount));
    std::printf("whole run:                       %.1f s\n", totalMs / 1000);
    std::printf("building the batches:            %.1f s\n", engineMs / 1000);
    std::printf("output step per batch:           %.0f ms on average, %.0f ms at most\n",
                result.batchCount ? outputSumMs / double(result.batchCount) : 0.0, outputMaxMs);
    std::printf("run without its pauses:          %.1f s\n",
                (totalMs - double(pause.count()) * double(std::max<qsizetype>(result.batchCount - 1, 0))) /
                    1000);
    std::printf("longest event-loop stall:        %.1f ms (10 ms timer; %d gaps over 100 ms), after \"%s\"\n",
                stalls.longestMs(), stalls.over100(), qPrintable(duringStall));
    if (preview)
        std::printf("preview files opened:            %d\n", launcher->opened);
    std::printf("log read from top to bottom:     %s\n", problem.isEmpty() ? "right" : qPrintable(problem));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    std::chrono::milliseconds pause = PrintRun::defaultPause;
    QString mode = QStringLiteral("both");
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--pause-ms"))
            pause = std::chrono::milliseconds(args[i + 1].toLongLong());
        else if (args[i] == QLatin1String("--mode"))
            mode = args[i + 1];
    }

    QTemporaryDir dir;
    QTemporaryDir previewDir;
    QList<QueuedFilePtr> files;
    for (const QString& path : tessavo::bench::writeSamplePile(dir.path()))
        files.append(makeQueuedFile(path));
    std::printf("files: %lld; CUPS server: %s\n", static_cast<long long>(files.size()),
                qPrintable(qEnvironmentVariable("CUPS_SERVER", QStringLiteral("(system default)"))));

    if (mode != QLatin1String("preview"))
        runMode(files, false, pause, previewDir.path());
    if (mode != QLatin1String("print"))
        runMode(files, true, pause, previewDir.path());
    return 0;
}
