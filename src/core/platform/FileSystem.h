#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

class QFile;

namespace tessavo {

// File operations. The asynchronous ones run on a worker thread; await the future with co_await to
// resume on the calling thread. The synchronous ones are for the command-line tool and for workers.
// Failures are FileSystemError carrying the system's reason ("No space left on device"), by the future
// or thrown. Paths are NativePath strings: any bytes a Linux name holds reach the system unchanged.
class FileSystem {
public:
    enum class Kind { File, Folder, Missing, Other };

    // What the path names, symbolic links followed: a link to a file is a File. Missing paths and broken
    // links are Missing; FIFOs, sockets and devices are Other.
    static QFuture<Kind> kindOf(const QString& path);
    static Kind kindOfNow(const QString& path);
    // True for a regular file or a link to one.
    static QFuture<bool> isFile(const QString& path);
    // Reads a whole file as UTF-8. Fails on an unreadable file and on bytes that are not valid UTF-8.
    static QFuture<QString> readText(const QString& path);
    // Loads a resource packed with the application (":/" + key) as UTF-8 text.
    static QFuture<QString> readResourceText(const QString& key);
    // Opens `path` for reading into `file`; false with the reason in `file.errorString()`.
    static bool openForReading(QFile& file, const QString& path);
    // The same for a user's file, which may have been replaced by anything since it was listed: the open
    // never blocks (a FIFO without a writer would wait for ever), and what was opened is checked, not
    // the name. False with `reason` set when the path cannot be opened or is not a regular file (a FIFO,
    // device or socket); `notRegular` tells the latter.
    static bool openRegularFile(QFile& file, const QString& path, QString* reason,
                                bool* notRegular = nullptr);

    // Creates `path` and writes `bytes` to it. The file must not exist yet: an existing file or link at
    // the path is neither overwritten nor followed (O_EXCL, CREATE_NEW), which is what a shared folder
    // needs. On a failure after creation the partial file is removed.
    static QFuture<void> writeNewFile(const QString& path, const QByteArray& bytes);
    static void writeNewFileNow(const QString& path, const QByteArray& bytes);
    // Gives `from` the name `to` in one step, replacing a file of that name; a link named `to` is
    // replaced, never followed.
    static void renameNow(const QString& from, const QString& to);
    // Removes the entry itself (a link, not what it points to). A missing entry is no failure.
    static void removeNow(const QString& path);
    // The path with links and "." / ".." resolved as far as the path exists: two spellings of one file
    // give the same text.
    static QString canonicalPath(const QString& path);
};

} // namespace tessavo
