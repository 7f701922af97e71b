#include "intake/NaturalOrder.h"

namespace tessavo {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// -1, 0 or 1 for the digit runs a and b by value; equal values with more leading zeros come first.
int compareNumbers(QStringView a, QStringView b) {
    qsizetype za = 0;
    while (za < a.size() - 1 && a[za] == QLatin1Char('0'))
        ++za;
    qsizetype zb = 0;
    while (zb < b.size() - 1 && b[zb] == QLatin1Char('0'))
        ++zb;
    const QStringView va = a.mid(za);
    const QStringView vb = b.mid(zb);
    if (va.size() != vb.size())
        return va.size() < vb.size() ? -1 : 1;
    if (const int c = va.compare(vb); c != 0)
        return c < 0 ? -1 : 1;
    if (za != zb)
        return za > zb ? -1 : 1;
    return 0;
}

int naturalCompare(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ei = i;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            qsizetype ej = j;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            if (const int c = compareNumbers(a.mid(i, ei - i), b.mid(j, ej - j)); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const char32_t ca = QChar::toCaseFolded(a[i].unicode());
        const char32_t cb = QChar::toCaseFolded(b[j].unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1; // the shorter name comes first
    return 0;
}

} // namespace

bool naturalLess(QStringView a, QStringView b) {
    const int c = naturalCompare(a, b);
    return c != 0 ? c < 0 : a.compare(b) < 0;
}

} // namespace tessavo
