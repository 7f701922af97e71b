#include "MemoryLimit.h"

#include "protocol/PdfWorkerCodec.h"
#include "protocol/PdfWorkerLimits.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(TESSAVO_ADDRESS_SANITIZER) && !defined(Q_OS_WIN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace tessavo {

namespace {

[[noreturn]] void exitOutOfMemory() {
    std::_Exit(PdfWorkerCodec::outOfMemoryExitCode);
}

#if defined(Q_OS_WIN)

// The C runtime's malloc sets ENOMEM when the job refuses memory; the crash that follows comes here.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS*) {
    if (errno == ENOMEM)
        exitOutOfMemory();
    return EXCEPTION_CONTINUE_SEARCH;
}

#elif defined(TESSAVO_ADDRESS_SANITIZER)

qint64 sanitizerLimit = 0;

// Resident bytes from /proc/self/statm, with calls that are safe while the sanitizer is dying.
qint64 residentBytes() {
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0)
        return 0;
    const char* p = text;
    while (*p && *p != ' ')
        ++p;
    qint64 pages = 0;
    for (++p; *p >= '0' && *p <= '9'; ++p)
        pages = pages * 10 + (*p - '0');
    return pages * sysconf(_SC_PAGESIZE);
}

// The sanitizer dies for many reasons; the resident-memory limit is the one that leaves the process
// over it.
void onSanitizerDeath() {
    if (residentBytes() >= sanitizerLimit)
        exitOutOfMemory();
}

#else

// A failed allocation sets ENOMEM, and PDFium's answer to one (or the C++ runtime's, for an exception
// nobody catches) is to crash on the spot, before anything else can touch errno.
void onFatalSignal(int signal) {
    if (errno == ENOMEM)
        exitOutOfMemory();
    std::raise(signal); // the default action again (SA_RESETHAND): the parent sees the signal
}

void reportOutOfMemoryCrashes() {
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT, SIGFPE})
        sigaction(signal, &action, nullptr);
}

#endif

} // namespace

bool MemoryLimit::apply(qint64 bytes) {
    std::set_new_handler(exitOutOfMemory);
#if defined(Q_OS_WIN)
    SetUnhandledExceptionFilter(onUnhandledException);
    // The job outlives this handle: the process stays assigned to it until it ends.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = SIZE_T(bytes);
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
           AssignProcessToJobObject(job, GetCurrentProcess());
#elif defined(TESSAVO_ADDRESS_SANITIZER)
    sanitizerLimit = bytes;
    __sanitizer_set_death_callback(onSanitizerDeath);
    return true;
#else
    reportOutOfMemoryCrashes();
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    return setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

} // namespace tessavo
