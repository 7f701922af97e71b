#pragma once

#include <QFile>
#include <QString>

namespace tessavo {

// A user's file opened for reading by whichever side reads it (the intake's hash, a worker's request).
// It may have been replaced by anything since it was listed: the open never blocks (a FIFO without a
// writer would wait for ever), and what was opened is checked, not the name.
class RegularFile {
public:
    // False with `reason` set when the path cannot be opened or is not a regular file (a FIFO, device or
    // socket); `notRegular` tells the latter.
    static bool open(QFile& file, const QString& path, QString* reason, bool* notRegular = nullptr);
};

} // namespace tessavo
