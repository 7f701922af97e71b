#pragma once

#include <QFuture>
#include <QString>

namespace tessavo {

// What a file holds, as one key: two files with the same key have the same bytes, whatever their names.
// A file's bytes are only read, never parsed, so hashing a user's PDF is safe in this process.
class ContentHash {
public:
    // The SHA-256 of the file's bytes as 64 lower-case hex digits, read in blocks on a worker thread, so
    // that a large file needs little memory. Fails with FileSystemError when the file cannot be opened or
    // read to its end.
    static QFuture<QString> ofFile(const QString& path);
};

} // namespace tessavo
