/*
 * Chooses an installed font family in three steps: a name that is itself installed, then the first
 * matching rule with an installed family, then a fixed default. familyFor remembers each answer
 * for the life of the process and does the locking; choose works only from its arguments and the
 * rule table.
 */
#include "ofd/OfdFontMapper.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <array>

namespace tessavo::ofd {

namespace {

struct Rule {
    QStringList names; // lower case, matched as substrings of the font's names
    QStringList families;
};

// Order matters because names match as substrings: "fangsong" contains "song" and "仿宋" contains
// "宋", so that rule must stand before the one for "song".
const std::array<Rule, 8>& rules() {
    static const std::array<Rule, 8> table{{
        {{QStringLiteral("楷"), QStringLiteral("kai")},
         {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"),
          QStringLiteral("Noto Serif CJK SC")}},
        {{QStringLiteral("仿宋"), QStringLiteral("fangsong"), QStringLiteral("fang song")},
         {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")}},
        {{QStringLiteral("黑"), QStringLiteral("hei"), QStringLiteral("雅黑"), QStringLiteral("yahei")},
         {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")}},
        {{QStringLiteral("宋"), QStringLiteral("song"), QStringLiteral("simsun"), QStringLiteral("ming")},
         {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")}},
        {{QStringLiteral("courier")}, {QStringLiteral("Liberation Mono")}},
        {{QStringLiteral("arial"), QStringLiteral("helvetica")}, {QStringLiteral("Liberation Sans")}},
        {{QStringLiteral("times")}, {QStringLiteral("Liberation Serif")}},
        {{QStringLiteral("mono")}, {QStringLiteral("Liberation Mono")}},
    }};
    return table;
}

} // namespace

QString OfdFontMapper::familyFor(const QString& fontName, const QString& familyName) {
    // The installed families are asked once per process: the list costs milliseconds, and a worker
    // draws many pages.
    static const QStringList installed = QFontDatabase::families();
    static QHash<QString, QString> chosen;
    static QMutex mutex;
    // The lock is held through choose, so concurrent callers never touch the cache together.
    const QMutexLocker lock(&mutex);
    // The null character keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise share
    // a key.
    const QString key = fontName + QChar(0) + familyName;
    if (auto it = chosen.constFind(key); it != chosen.constEnd())
        return *it;
    const QString family = choose(installed, fontName, familyName);
    chosen.insert(key, family);
    return family;
}

QString OfdFontMapper::choose(const QStringList& installed, const QString& fontName,
                              const QString& familyName) {
    // The family name is tried before the font name, and the document's own spelling is returned.
    for (const QString& name : {familyName, fontName})
        if (!name.isEmpty() && installed.contains(name, Qt::CaseInsensitive))
            return name;
    const QString names = (fontName + QLatin1Char(' ') + familyName).toLower();
    for (const Rule& rule : rules()) {
        bool matches = false;
        for (const QString& n : rule.names)
            matches = matches || names.contains(n);
        if (!matches)
            continue;
        // "KaiTi" matches "kai" and gives the first installed family of that rule. If none is
        // installed, the search goes on to later rules.
        for (const QString& family : rule.families)
            if (installed.contains(family, Qt::CaseInsensitive))
                return family;
    }
    // Returned without checking that it is installed.
    return QStringLiteral("Noto Serif CJK SC");
}

} // namespace tessavo::ofd
