#include "invoices/ContentHash.h"

#include "errors/FileSystemError.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtConcurrent>

#include <algorithm>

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

PackedSha256::PackedSha256(const QString& sha256) {
    const QByteArray bytes = QByteArray::fromHex(sha256.toLatin1());
    // Only what spells back the same: lower-case hex digits, 64 of them.
    if (bytes.size() == qsizetype(_bytes.size()) && QLatin1String(bytes.toHex()) == sha256) {
        std::copy(bytes.cbegin(), bytes.cend(), _bytes.begin());
        _packed = true;
    } else {
        _other = sha256;
    }
}

QString PackedSha256::text() const {
    if (!_packed)
        return _other;
    return QString::fromLatin1(QByteArray::fromRawData(_bytes.data(), qsizetype(_bytes.size())).toHex());
}

void PackedSha256::write(QDataStream& out) const {
    out << _packed;
    if (_packed)
        out.writeRawData(_bytes.data(), int(_bytes.size()));
    else
        out << _other;
}

PackedSha256 PackedSha256::read(QDataStream& in) {
    PackedSha256 key;
    in >> key._packed;
    if (key._packed)
        in.readRawData(key._bytes.data(), int(key._bytes.size()));
    else
        in >> key._other;
    return key;
}

} // namespace tessavo
