#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace tessavo {

// Where a step reports what it does, one message at a time (the activity log, or standard error in
// tessavo-impose). An empty callback reports nowhere.
using LogCallback = std::function<void(const QString&)>;

// "[HH:MM:SS] " in local time, seconds truncated, then the message exactly as given.
QString formatLogLine(const QDateTime& localTime, const QString& message);

} // namespace tessavo
