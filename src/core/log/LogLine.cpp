#include "log/LogLine.h"

#include "log/VisibleText.h"

namespace tessavo {

QString formatLogLine(const QDateTime& localTime, const QString& message) {
    // "HH:mm:ss" drops the milliseconds rather than rounding them.
    qsizetype leading = 0;
    while (leading < message.size() && message[leading] == QLatin1Char('\n'))
        ++leading;
    return QLatin1Char('[') + localTime.time().toString(QStringLiteral("HH:mm:ss")) + QLatin1String("] ") +
           message.left(leading) + visibleText(QStringView(message).sliced(leading));
}

} // namespace tessavo
