#include "invoices/ContentHash.h"

#include "errors/FileSystemError.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtConcurrent>

namespace tessavo {

namespace {

QString hashFile(const QString& path, qint64 maxBytes, const StopFlag& stop) {
    QFile file;
    QString reason;
    if (!FileSystem::openRegularFile(file, path, &reason))
        throw FileSystemError(QStringLiteral("Cannot open file"), path, reason);
    if (file.size() > maxBytes)
        throw FileSystemError(QStringLiteral("File too large to hash"), path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 blockSize = 256 * 1024;
    QByteArray block(blockSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (stop && stop->load())
            throw FileSystemError(QStringLiteral("Reading stopped"), path);
        const qint64 read = file.read(block.data(), blockSize);
        if (read < 0)
            throw FileSystemError(QStringLiteral("Cannot read file"), path, file.errorString());
        if (read == 0)
            break;
        // A file that grows while it is read is held to the same cap.
        total += read;
        if (total > maxBytes)
            throw FileSystemError(QStringLiteral("File too large to hash"), path);
        hash.addData(QByteArrayView(block.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QFuture<QString> ContentHash::ofFile(const QString& path, qint64 maxBytes, StopFlag stop) {
    return QtConcurrent::run(hashFile, path, maxBytes, std::move(stop));
}

} // namespace tessavo
