#pragma once

#include <QDataStream>
#include <QString>

#include <array>

namespace tessavo {

// A file's SHA-256 as the workers and ContentHash spell it (64 lower-case hex digits), held in the 32
// bytes it spells rather than in 64 characters of text: what a run keeps of each of thousands of files.
// Any other text (none, or a key written by hand) is held as it is. text() gives back what was given.
class PackedSha256 {
public:
    PackedSha256() = default;
    explicit PackedSha256(const QString& sha256);

    QString text() const;
    bool isEmpty() const { return !_packed && _other.isEmpty(); }

    // In a few bytes besides the 32, for a record a run keeps packed; read() of what write() wrote gives
    // the same key.
    void write(QDataStream& out) const;
    static PackedSha256 read(QDataStream& in);

private:
    std::array<char, 32> _bytes{};
    bool _packed = false;
    QString _other; // when not ContentHash's form
};

} // namespace tessavo
