/*
 * Spells the limits out as short texts, sizes in binary units and times in seconds.
 */
#include "protocol/PdfWorkerLimits.h"

namespace tessavo {

namespace {

// A unit is used only when it divides the size exactly, so nothing is rounded: 1.5 GiB reads "1536
// MiB", and one byte over 1 MiB reads "1048577 bytes".
QString sizeText(qint64 bytes) {
    constexpr qint64 gib = qint64(1) << 30;
    constexpr qint64 mib = qint64(1) << 20;
    if (bytes >= gib && bytes % gib == 0)
        return QStringLiteral("%1 GiB").arg(bytes / gib);
    if (bytes >= mib && bytes % mib == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mib);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Dividing as double keeps the fraction: 1250 ms reads "1.25 s", not "1 s".
QString secondsText(std::chrono::milliseconds time) {
    return QString::number(double(time.count()) / 1000.0) + QStringLiteral(" s");
}

} // namespace

QString PdfWorkerLimits::timeLimitText() const {
    return secondsText(timeLimit);
}

QString PdfWorkerLimits::startLimitText() const {
    return secondsText(startLimit);
}

QString PdfWorkerLimits::memoryLimitText() const {
    return sizeText(memoryLimitBytes);
}

QString PdfWorkerLimits::maxFileSizeText() const {
    return sizeText(maxFileBytes);
}

} // namespace tessavo
