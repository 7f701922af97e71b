#include "log/VisibleText.h"

namespace tessavo {

namespace {

enum class Shown { AsIs, Picture, Escaped };

Shown howShown(char16_t c) {
    if (c == u'\t')
        return Shown::AsIs;
    if (c < 0x20 || c == 0x7f)
        return Shown::Picture;
    if (c >= 0x80 && c <= 0x9f)
        return Shown::Escaped;
    // Line and paragraph separators break lines in Qt's text views; the bidirectional embeddings,
    // overrides and isolates can make "fdp.exe" read as "exe.pdf".
    if (c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) ||
        c == 0x200e || c == 0x200f || c == 0x061c)
        return Shown::Escaped;
    return Shown::AsIs;
}

} // namespace

QString visibleText(QStringView text) {
    if (!hasHiddenControls(text))
        return text.toString();
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (howShown(c)) {
        case Shown::AsIs:
            shown.append(ch);
            break;
        case Shown::Picture:
            shown.append(QChar(c == 0x7f ? char16_t(0x2421) : char16_t(0x2400 + c)));
            break;
        case Shown::Escaped:
            shown.append(c <= 0xff ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                                   : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
            break;
        }
    }
    return shown;
}

bool hasHiddenControls(QStringView text) {
    for (const QChar ch : text) {
        if (howShown(ch.unicode()) != Shown::AsIs)
            return true;
    }
    return false;
}

} // namespace tessavo
