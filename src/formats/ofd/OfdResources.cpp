/*
 * Gathers the entries of resource files into tables by ID and answers lookups from them. add()
 * runs once per file, and an ID met again replaces the earlier entry of its kind. Draw parameters
 * are stored as pointers to their XML elements, so those trees must outlive this object. Their
 * Relative chains and colours are worked out at lookup, which lets them refer to entries from a
 * file added later.
 */
#include "ofd/OfdResources.h"

#include "ofd/OfdArchive.h"
#include "ofd/XmlElement.h"

#include <QSet>

namespace tessavo::ofd {

namespace {

bool isTrue(const QString& v) {
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

// Reads "#FF" as 255 and cuts decimals, so "127.5" gives 127; `ok` tells whether the text was a
// number.
int component(QStringView v, bool* ok) {
    if (v.startsWith(u'#'))
        return v.mid(1).toInt(ok, 16);
    return int(v.toDouble(ok));
}

} // namespace

void OfdResources::add(const XmlElement& res, const QString& path) {
    const QString base = OfdArchive::resolve(OfdArchive::dirOf(path), res.attr(QStringLiteral("BaseLoc")));
    // The name of the group is not looked at; the item's own name decides which table it enters.
    for (const auto& group : res.children()) {
        for (const auto& item : group->children()) {
            const QString id = item->attr(QStringLiteral("ID"));
            // Without an ID nothing could refer to the item.
            if (id.isEmpty())
                continue;
            if (item->name() == QLatin1String("Font")) {
                Font font;
                font.fontName = item->attr(QStringLiteral("FontName"));
                font.familyName = item->attr(QStringLiteral("FamilyName"));
                font.bold = isTrue(item->attr(QStringLiteral("Bold")));
                font.italic = isTrue(item->attr(QStringLiteral("Italic")));
                const QString file = item->childText(QStringLiteral("FontFile"));
                // A font without a file is still recorded, as its names and style serve to choose
                // a system font.
                if (!file.isEmpty())
                    font.file = OfdArchive::resolve(base, file);
                _fonts.insert(id, font);
            } else if (item->name() == QLatin1String("MultiMedia")) {
                const QString file = item->childText(QStringLiteral("MediaFile"));
                if (!file.isEmpty())
                    _media.insert(id, OfdArchive::resolve(base, file));
            } else if (item->name() == QLatin1String("ColorSpace")) {
                // Upper case here lets colour() compare the type exactly.
                _colourSpaces.insert(id, item->attr(QStringLiteral("Type")).toUpper());
            } else if (item->name() == QLatin1String("DrawParam")) {
                _drawParams.insert(id, item.get());
            }
        }
    }
}

// The pointer leads into the hash, so it must not be kept across a later add().
const OfdResources::Font* OfdResources::font(const QString& id) const {
    auto it = _fonts.constFind(id);
    return it == _fonts.constEnd() ? nullptr : &*it;
}

QString OfdResources::mediaFile(const QString& id) const {
    return _media.value(id);
}

OfdResources::DrawParam OfdResources::drawParam(const QString& id) const {
    DrawParam out;
    QSet<QString> seen; // a Relative chain that comes back on itself stops where it repeats
    QString next = id;
    // Walks from the given entry along Relative, and the first entry to give a value wins: if A
    // has a width and its relative B a width and a fill, the result is A's width with B's fill. An
    // unknown ID ends the walk.
    while (!next.isEmpty() && !seen.contains(next)) {
        seen.insert(next);
        const XmlElement* p = _drawParams.value(next);
        if (!p)
            break;
        bool ok = false;
        if (!out.lineWidth && p->hasAttr(QStringLiteral("LineWidth"))) {
            const double w = p->attr(QStringLiteral("LineWidth")).toDouble(&ok);
            // An unreadable width stays unset, so an entry further along can still supply it.
            if (ok)
                out.lineWidth = w;
        }
        if (out.join.isEmpty())
            out.join = p->attr(QStringLiteral("Join"));
        if (out.cap.isEmpty())
            out.cap = p->attr(QStringLiteral("Cap"));
        if (out.dashPattern.isEmpty() && p->hasAttr(QStringLiteral("DashPattern"))) {
            for (const QStringView part :
                 QStringView(p->attr(QStringLiteral("DashPattern"))).split(u' ', Qt::SkipEmptyParts))
                out.dashPattern.append(part.toDouble());
            // Taken together with the pattern, so that both come from the same entry.
            out.dashOffset = p->attr(QStringLiteral("DashOffset")).toDouble();
        }
        if (!out.miterLimit && p->hasAttr(QStringLiteral("MiterLimit"))) {
            const double m = p->attr(QStringLiteral("MiterLimit")).toDouble(&ok);
            if (ok)
                out.miterLimit = m;
        }
        // An entry with an unreadable colour counts as black and ends the search for a fill.
        if (!out.fill && p->child(QStringLiteral("FillColor")))
            out.fill = colour(p->child(QStringLiteral("FillColor")), Qt::black);
        if (!out.stroke && p->child(QStringLiteral("StrokeColor")))
            out.stroke = colour(p->child(QStringLiteral("StrokeColor")), Qt::black);
        next = p->attr(QStringLiteral("Relative"));
    }
    return out;
}

QColor OfdResources::colour(const XmlElement* element, const QColor& fallback) const {
    if (!element || !element->hasAttr(QStringLiteral("Value")))
        return fallback;
    // No colour space, or an ID that is not in the table, means RGB.
    const QString space =
        _colourSpaces.value(element->attr(QStringLiteral("ColorSpace")), QStringLiteral("RGB"));
    QList<int> v;
    for (const QStringView part :
         QStringView(element->attr(QStringLiteral("Value"))).split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int c = component(part, &ok);
        // One unreadable component discards the whole colour instead of shifting the others.
        if (!ok)
            return fallback;
        // Out-of-range values are limited, not refused: 300 becomes 255.
        v.append(std::clamp(c, 0, 255));
    }
    QColor out;
    // Surplus components are ignored, and with too few the fallback is returned.
    if (space == QLatin1String("GRAY") && v.size() >= 1)
        out = QColor(v[0], v[0], v[0]);
    else if (space == QLatin1String("CMYK") && v.size() >= 4)
        out = QColor::fromCmyk(v[0], v[1], v[2], v[3]);
    else if (v.size() >= 3)
        out = QColor(v[0], v[1], v[2]);
    else
        return fallback;
    // Without a readable Alpha the colour stays opaque.
    bool ok = false;
    const int alpha = element->attr(QStringLiteral("Alpha")).toInt(&ok);
    if (ok)
        out.setAlpha(std::clamp(alpha, 0, 255));
    return out;
}

} // namespace tessavo::ofd
