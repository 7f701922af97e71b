/*
 * Words the worker limits for display, the time in seconds and the sizes in the largest unit that
 * divides them evenly.
 */
#include "workers/PdfWorkerLimits.h"

namespace tessavo {

namespace {

QString sizeText(qint64 bytes) {
    constexpr qint64 gib = qint64(1) << 30;
    constexpr qint64 mib = qint64(1) << 20;
    // A size is never rounded: 1536 MiB is no whole number of GiB, so it stays "1536 MiB".
    if (bytes >= gib && bytes % gib == 0)
        return QStringLiteral("%1 GiB").arg(bytes / gib);
    if (bytes >= mib && bytes % mib == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mib);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

QString PdfWorkerLimits::timeLimitText() const {
    return QString::number(double(timeLimit.count()) / 1000.0) + QStringLiteral(" s");
}

QString PdfWorkerLimits::memoryLimitText() const {
    return sizeText(memoryLimitBytes);
}

QString PdfWorkerLimits::maxFileSizeText() const {
    return sizeText(maxFileBytes);
}

} // namespace tessavo
