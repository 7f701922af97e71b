#pragma once

#include <QString>

#include <cstdio>

namespace tessavo {

// Writes `line` and a line break to `stream` as UTF-8 and flushes at once, so that lines from
// start-up reach a terminal or a pipe even if the process ends abruptly.
void writeConsoleLine(std::FILE* stream, const QString& line);

} // namespace tessavo
