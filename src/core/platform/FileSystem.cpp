#include "platform/FileSystem.h"

#include "errors/FileSystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent>

namespace tessavo {

namespace {

QString readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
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

QFuture<FileSystem::Kind> FileSystem::kindOf(const QString& path) {
    return QtConcurrent::run([path] {
        const QFileInfo info(path);
        if (info.isFile())
            return Kind::File;
        return info.isDir() ? Kind::Folder : Kind::Other;
    });
}

QFuture<void> FileSystem::writeNewFile(const QString& path, const QByteArray& bytes) {
    return QtConcurrent::run([path, bytes] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw FileSystemError(QStringLiteral("Cannot create file"), path, file.errorString());
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw FileSystemError(QStringLiteral("Cannot write to file"), path, file.errorString());
    });
}

QFuture<bool> FileSystem::exists(const QString& path) {
    return QtConcurrent::run([path] { return QFileInfo(path).isFile(); });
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
