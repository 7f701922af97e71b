#include "invoices/ContentHash.h"

#include "errors/FileSystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtConcurrent>

namespace tessavo {

namespace {

QString hashFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open file"), path, file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 blockSize = 256 * 1024;
    QByteArray block(blockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), blockSize);
        if (read < 0)
            throw FileSystemError(QStringLiteral("Cannot read file"), path, file.errorString());
        if (read == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QFuture<QString> ContentHash::ofFile(const QString& path) {
    return QtConcurrent::run(hashFile, path);
}

} // namespace tessavo
