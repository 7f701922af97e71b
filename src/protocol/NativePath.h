#pragma once

#include <QString>

#include <filesystem>

namespace tessavo {

// Paths between the file system and QString, without loss. Linux allows any bytes but '/' and NUL in a
// name, and a name that is not valid UTF-8 ("caf\xE9.pdf") would turn into U+FFFD and no longer name its
// file. Such bytes travel as the lone surrogates U+DC80..U+DCFF (one per byte, as Python's
// "surrogateescape" does) and turn back into the same bytes on the way out. Valid UTF-8 reads as usual.
// On Windows names are UTF-16 already and pass through unchanged.
class NativePath {
public:
    static QString toQString(const std::filesystem::path& path);
    static std::filesystem::path fromQString(const QString& path);
    // A POSIX name as the bytes the system gave (argv, a listing).
    static QString fromBytes(const QByteArray& bytes);
    static QByteArray toBytes(const QString& path);
    // Whether the path holds escaped bytes, so that only its bytes (not Qt's own encoding) name the file.
    static bool hasEscapedBytes(const QString& path);
};

} // namespace tessavo
