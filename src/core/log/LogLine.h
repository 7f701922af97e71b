#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace tessavo {

// Where a step reports what it does, one message at a time (the activity log, or standard error in
// tessavo-impose). An empty callback reports nowhere.
using LogCallback = std::function<void(const QString&)>;

// "[HH:MM:SS] " in local time, seconds truncated, then the message: the line breaks it starts with (a
// blank line before a new step) as given, every control character after them made visible
// (visibleText), so that a file name cannot forge a line of its own or reach a terminal as a sequence.
QString formatLogLine(const QDateTime& localTime, const QString& message);

} // namespace tessavo
