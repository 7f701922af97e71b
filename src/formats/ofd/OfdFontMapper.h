#pragma once

#include <QString>
#include <QStringList>

namespace tessavo::ofd {

// The installed family that stands in for a font an OFD names but does not embed: the Chinese office
// families go to the CJK fonts installed (Noto CJK, AR PL, WenQuanYi), the Latin office families to
// their metric equivalents (Liberation).
class OfdFontMapper {
public:
    // `fontName` and `familyName` as the Font resource gives them. Never empty: an unknown name gets the
    // serif CJK family, the usual face of invoices.
    static QString familyFor(const QString& fontName, const QString& familyName);

private:
    static QString choose(const QStringList& installed, const QString& fontName, const QString& familyName);
};

} // namespace tessavo::ofd
