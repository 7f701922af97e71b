// tessavo-pdf-worker: opens users' PDF files for the application and tessavo-impose, one request at a
// time, in a process of its own that may hang, crash or run out of memory without harm to its parent.
//
// Usage: tessavo-pdf-worker --memory-limit BYTES --max-file-size BYTES
// Requests and replies travel on standard input and output as PdfWorkerCodec messages; the worker ends
// when its standard input is closed.
// TESSAVO_BENCH_NO_FIELDS=1 in its environment (which it has from tessavo-impose's) leaves the invoice
// fields unread: for bench/run_bench_fields_cost.py, which weighs what they add to a run. Not an option
// of the program.

#include "MemoryLimit.h"
#include "RequestHandler.h"
#include "WorkerChannel.h"
#include "protocol/PdfWorkerCodec.h"
#include "protocol/PdfWorkerLimits.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <optional>

using namespace tessavo;

namespace {

// The limits from the command line, read before Qt starts: the memory cap comes before anything else.
std::optional<PdfWorkerLimits> parseLimits(int argc, char** argv) {
    PdfWorkerLimits limits;
    for (int i = 1; i + 1 < argc; i += 2) {
        char* end = nullptr;
        const long long value = std::strtoll(argv[i + 1], &end, 10);
        if (*end != '\0' || value <= 0)
            return std::nullopt;
        if (std::strcmp(argv[i], "--memory-limit") == 0)
            limits.memoryLimitBytes = value;
        else if (std::strcmp(argv[i], "--max-file-size") == 0)
            limits.maxFileBytes = value;
        else
            return std::nullopt;
    }
    if (argc % 2 == 0)
        return std::nullopt;
    return limits;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<PdfWorkerLimits> limits = parseLimits(argc, argv);
    if (!limits) {
        std::fputs("Usage: tessavo-pdf-worker --memory-limit BYTES --max-file-size BYTES\n", stderr);
        return 2;
    }
    if (!MemoryLimit::apply(limits->memoryLimitBytes))
        std::fputs("tessavo-pdf-worker: the system refused the memory limit; running without it\n", stderr);

    WorkerChannel channel;
    // OFD pages and photos are painted with QPainter and fonts, which need a GUI application; the worker
    // never shows anything, so it never depends on the user's display, whatever the desktop asks of Qt.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const RequestHandler handler(*limits, !qEnvironmentVariableIsSet("TESSAVO_BENCH_NO_FIELDS"));
    // Ready: the parent starts the clock of the first request only now.
    if (!channel.write(PdfWorkerCodec::encode(PdfWorkerReply())))
        return 0;
    while (const std::optional<QByteArray> payload = channel.read()) {
        const std::optional<PdfWorkerRequest> request = PdfWorkerCodec::decodeRequest(*payload);
        if (!request) {
            std::fputs("tessavo-pdf-worker: a request could not be read\n", stderr);
            return 2;
        }
        if (!channel.write(PdfWorkerCodec::encode(handler.handle(*request))))
            return 0;
    }
    return 0;
}
