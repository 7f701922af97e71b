#include "log/LogLine.h"

namespace tessavo {

QString formatLogLine(const QDateTime& localTime, const QString& message) {
    // "HH:mm:ss" drops the milliseconds rather than rounding them.
    return QLatin1Char('[') + localTime.time().toString(QStringLiteral("HH:mm:ss")) + QLatin1String("] ") +
           message;
}

} // namespace tessavo
