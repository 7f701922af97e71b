/*
 * Holds a digest as 32 raw bytes when their hex spelling gives the same text back, and otherwise
 * keeps the text; the constructor's choice, _packed, also leads the stream so that read() knows
 * which form follows.
 */
#include "protocol/PackedSha256.h"

#include <QByteArray>

#include <algorithm>

namespace tessavo {

PackedSha256::PackedSha256(const QString& sha256) {
    // fromHex() skips characters that are not hex digits, so the length alone proves nothing;
    // spelling the bytes back catches those and upper case.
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
