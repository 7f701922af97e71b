#include "platform/FileSystem.h"

#include "errors/FileSystemError.h"
#include "protocol/NativePath.h"
#include "protocol/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessavo {

namespace fs = std::filesystem;

namespace {

QString osError(int code) {
    return QStringLiteral("%1, errno = %2").arg(QString::fromLocal8Bit(std::strerror(code))).arg(code);
}

QString osError(const std::error_code& ec) {
    return QStringLiteral("%1, errno = %2").arg(QString::fromLocal8Bit(ec.message())).arg(ec.value());
}

QString readWholeFile(const QString& path) {
    QFile file;
    if (!FileSystem::openForReading(file, path))
        throw FileSystemError(QStringLiteral("Cannot open file"), path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileSystemError(QStringLiteral("Cannot read file"), path, file.errorString());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FileSystemError(QStringLiteral("Failed to decode data using encoding 'utf-8'"), path);
    return text;
}

} // namespace

FileSystem::Kind FileSystem::kindOfNow(const QString& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(NativePath::fromQString(path), ec);
    switch (status.type()) {
    case fs::file_type::regular:
        return Kind::File;
    case fs::file_type::directory:
        return Kind::Folder;
    case fs::file_type::not_found:
    case fs::file_type::none:
        return Kind::Missing;
    default:
        return Kind::Other;
    }
}

QFuture<FileSystem::Kind> FileSystem::kindOf(const QString& path) {
    return QtConcurrent::run([path] { return kindOfNow(path); });
}

QFuture<bool> FileSystem::isFile(const QString& path) {
    return QtConcurrent::run([path] { return kindOfNow(path) == Kind::File; });
}

bool FileSystem::openForReading(QFile& file, const QString& path) {
#ifdef _WIN32
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#else
    // Resources and plain UTF-8 names go through Qt; only a name with escaped bytes needs the bytes.
    if (path.startsWith(QLatin1Char(':')) || !NativePath::hasEscapedBytes(path)) {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly);
    }
    const int fd = ::open(NativePath::toBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly); // fails the same way, with Qt's reason
    }
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
#endif
}

bool FileSystem::openRegularFile(QFile& file, const QString& path, QString* reason, bool* notRegular) {
    return RegularFile::open(file, path, reason, notRegular);
}

void FileSystem::writeNewFileNow(const QString& path, const QByteArray& bytes) {
#ifdef _WIN32
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileSystemError(QStringLiteral("Cannot create file"), path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        throw FileSystemError(QStringLiteral("Cannot write to file"), path, reason);
    }
#else
    const QByteArray name = NativePath::toBytes(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw FileSystemError(QStringLiteral("Cannot create file"), path, osError(errno));
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    int failure = 0;
    while (left > 0 && failure == 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno != EINTR)
            failure = errno;
        else if (written > 0) {
            data += written;
            left -= written;
        }
    }
    // A full disk may only show when the data reaches it.
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(name.constData());
        throw FileSystemError(QStringLiteral("Cannot write to file"), path, osError(failure));
    }
#endif
}

QFuture<void> FileSystem::writeNewFile(const QString& path, const QByteArray& bytes) {
    return QtConcurrent::run([path, bytes] { writeNewFileNow(path, bytes); });
}

void FileSystem::renameNow(const QString& from, const QString& to) {
    std::error_code ec;
    fs::rename(NativePath::fromQString(from), NativePath::fromQString(to), ec);
    if (ec)
        throw FileSystemError(QStringLiteral("Cannot rename file to '%1'").arg(to), from, osError(ec));
}

void FileSystem::removeNow(const QString& path) {
    std::error_code ec;
    fs::remove(NativePath::fromQString(path), ec);
    if (ec)
        throw FileSystemError(QStringLiteral("Cannot remove file"), path, osError(ec));
}

QString FileSystem::canonicalPath(const QString& path) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(NativePath::fromQString(path), ec), ec);
    return ec ? path : NativePath::toQString(canonical);
}

QFuture<QString> FileSystem::readText(const QString& path) {
    return QtConcurrent::run([path] { return readWholeFile(path); });
}

QFuture<QString> FileSystem::readResourceText(const QString& key) {
    return QtConcurrent::run([path = QStringLiteral(":/") + key] {
        if (!QFileInfo::exists(path))
            throw FileSystemError(QStringLiteral("Resource not found"), path);
        return readWholeFile(path);
    });
}

} // namespace tessavo
