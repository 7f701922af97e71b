#pragma once

#include <QFuture>
#include <QString>

#include <atomic>
#include <limits>
#include <memory>

namespace tessavo {

// Set by whoever no longer needs a reading: the reading stops at its next block.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// What a file holds, as one key: two files with the same key have the same bytes, whatever their names.
// A file's bytes are only read, never parsed, so hashing a user's PDF is safe in this process.
class ContentHash {
public:
    // The SHA-256 of the file's bytes as 64 lower-case hex digits, read in blocks on a worker thread, so
    // that a large file needs little memory. Fails with FileSystemError when the file cannot be opened or
    // read to its end, when it is not a regular file (a FIFO or device put where a file was listed: it is
    // never waited on), when it is larger than maxBytes (checked before any of it is read), and when
    // `stop` is set before the end.
    static QFuture<QString> ofFile(const QString& path, qint64 maxBytes = std::numeric_limits<qint64>::max(),
                                   StopFlag stop = {});
};

} // namespace tessavo
