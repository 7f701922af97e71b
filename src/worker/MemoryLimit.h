#pragma once

#include <QtGlobal>

namespace tessavo {

// The worker's cap on its own memory, set before it opens any file. An allocation that fails under the
// cap ends the process with PdfWorkerCodec::outOfMemoryExitCode, so that the parent can name the cause;
// any other crash ends it as it would have ended anyway.
//
// Linux and macOS: setrlimit(RLIMIT_AS) (macOS does not enforce it). Windows: a Job Object's process
// memory limit. Address-sanitizer builds cannot cap their address space (the shadow memory alone is
// terabytes): there the parent sets the sanitizer's hard_rss_limit_mb, and a death over that limit
// counts as running out of memory.
class MemoryLimit {
public:
    // Returns false when the system refused the cap; the worker then runs without it.
    static bool apply(qint64 bytes);
};

} // namespace tessavo
