#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

// Address-sanitizer builds reserve terabytes of shadow address space, so they cannot cap the worker's
// address space; there the sanitizer's own resident-memory limit stands in for it.
#if defined(__SANITIZE_ADDRESS__)
#define TESSAVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSAVO_ADDRESS_SANITIZER 1
#endif
#endif

namespace tessavo {

// How far one PDF may push the worker process that opens it. The defaults lie far beyond any invoice
// (a few hundred kilobytes, opened and rendered in well under a second, drawn in a few megabytes) and
// far below what a hostile file would take from the machine.
struct PdfWorkerLimits {
    // Per request, enforced by the parent, which kills the worker that overruns. An invoice whose CJK
    // fonts must be substituted renders in about 0.1 s; 20 s leaves room for a machine under load.
    std::chrono::milliseconds timeLimit{20'000};
    // For a worker to start, before its first request's time begins: no file is involved yet, so only a
    // broken install or a machine under very heavy load takes this long.
    std::chrono::milliseconds startLimit{60'000};
    // Per worker, set by the worker on itself before it opens anything. The largest render accepted
    // (40 million pixels at 4 bytes) takes 160 MB, and PDFium's parsed pages a few MB more.
    qint64 memoryLimitBytes = qint64(1) << 30;
    // Refused before a worker reads the file: an invoice is never near this, and a huge sparse file would
    // otherwise keep a worker reading for a minute.
    qint64 maxFileBytes = qint64(256) << 20;

    // "20 s", "2.5 s"
    QString timeLimitText() const;
    QString startLimitText() const;
    // "1 GiB", "160 MiB"
    QString memoryLimitText() const;
    QString maxFileSizeText() const;
};

} // namespace tessavo
