#include "protocol/NativePath.h"

#include <QDir>

namespace tessavo {

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `s`, or 0 when the bytes there do not start one
// (overlong forms, surrogates and values beyond U+10FFFF included, as the standard says).
int sequenceLength(const unsigned char* s, qsizetype left) {
    const unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || s[1] < low || s[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (!isContinuation(s[i]))
            return 0;
    return length;
}

} // namespace

QString NativePath::fromBytes(const QByteArray& bytes) {
    QString result;
    result.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        // Runs of valid UTF-8 are decoded in one go; each stray byte becomes its escape.
        qsizetype end = i;
        while (end < size) {
            const int length = sequenceLength(s + end, size - end);
            if (length == 0)
                break;
            end += length;
        }
        if (end > i)
            result += QString::fromUtf8(bytes.constData() + i, end - i);
        if (end < size)
            result += QChar(char16_t(escapeBase + s[end]));
        i = end + 1;
    }
    return result;
}

QByteArray NativePath::toBytes(const QString& path) {
    QByteArray result;
    result.reserve(path.size());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            result += QStringView(path).mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        // Only a lone surrogate is an escape: U+10080 is written as a pair ending in U+DC80.
        const bool paired = i > 0 && path.at(i - 1).isHighSurrogate();
        if (c >= escapeBase + 0x80 && c <= escapeBase + 0xFF && !paired) {
            flush(i);
            result += char(c - escapeBase);
            runStart = i + 1;
        }
    }
    flush(path.size());
    return result;
}

bool NativePath::hasEscapedBytes(const QString& path) {
    return toBytes(path) != path.toUtf8();
}

QString NativePath::toQString(const std::filesystem::path& path) {
#ifdef _WIN32
    // Qt hands paths out with "/" everywhere; listings should look the same as chooser paths.
    return QDir::fromNativeSeparators(QString::fromStdWString(path.native()));
#else
    return fromBytes(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path NativePath::fromQString(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(toBytes(path).toStdString());
#endif
}

} // namespace tessavo
