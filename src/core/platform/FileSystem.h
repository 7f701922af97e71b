#pragma once

#include <QFuture>
#include <QString>

namespace tessavo {

// File operations that may block, each run on a worker thread; await the future with co_await to
// resume on the calling thread. Failures are FileSystemError, carried by the future.
class FileSystem {
public:
    enum class Kind { File, Folder, Other };

    // What the path names, symbolic links followed: a link to a file is a File. Missing paths, broken
    // links, sockets and devices are Other.
    static QFuture<Kind> kindOf(const QString& path);
    static QFuture<bool> exists(const QString& path);
    // Reads a whole file as UTF-8. Fails on an unreadable file and on bytes that are not valid UTF-8.
    static QFuture<QString> readText(const QString& path);
    // Loads a resource packed with the application (":/" + key) as UTF-8 text.
    static QFuture<QString> readResourceText(const QString& key);
    // Creates `path` and writes `bytes` to it. The file must not exist yet: an existing file or link at
    // the path is neither overwritten nor followed (O_EXCL, CREATE_NEW), which is what a shared folder
    // needs.
    static QFuture<void> writeNewFile(const QString& path, const QByteArray& bytes);
};

} // namespace tessavo
