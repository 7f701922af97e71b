/*
 * Walks a page's XML elements and turns them into QPainter calls. paintPage sets the back-to-front
 * order, paintContent sorts layers, and paintBlock and paintObject descend to the single objects,
 * which paintPath, paintText or paintImage then draw. The layer's DrawParam id travels down this
 * path and fills in what an object leaves open. Each object changes opacity, transform and clip
 * inside a SavedState, so nothing leaks into its neighbour. Fonts are looked up once per id and
 * size and kept in _fonts as long as the painter object lives.
 */
#include "ofd/OfdPagePainter.h"

#include "ofd/AbbreviatedPath.h"
#include "ofd/OfdDocument.h"
#include "ofd/OfdFontMapper.h"
#include "ofd/XmlElement.h"

#include <QFont>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace tessavo::ofd {

namespace {

constexpr double defaultLineWidth = 0.353; // mm, one point

// The fallback stands in for an absent attribute, while one that is present but neither "true" nor
// "1" counts as false.
bool flag(const XmlElement& e, const QString& name, bool fallback) {
    if (!e.hasAttr(name))
        return fallback;
    const QString v = e.attr(name);
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

// DeltaX / DeltaY: numbers, where "g N v" stands for N times v.
QList<double> deltas(const QString& text) {
    // "g 3 2.5 1" gives 2.5, 2.5, 2.5, 1.
    QList<double> out;
    const QList<QStringView> tokens = QStringView(text).split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == u"g" && i + 2 < tokens.size()) {
            // The clamp bounds how far a few characters of text can grow the list; a negative or
            // unreadable count adds nothing.
            const int count = std::clamp(tokens[i + 1].toInt(), 0, 100000);
            const double v = tokens[i + 2].toDouble();
            for (int k = 0; k < count; ++k)
                out.append(v);
            // Skips the count and the value; the loop's own step then passes the "g".
            i += 2;
        } else {
            out.append(tokens[i].toDouble());
        }
    }
    return out;
}

// Restores the painter however the drawing in its scope ends (an image that does not decode throws).
class SavedState {
public:
    explicit SavedState(QPainter& painter)
        : _painter(painter) {
        _painter.save();
    }
    // Pairs with the save in the constructor. Copying is deleted because a second object would
    // restore once more than was saved.
    ~SavedState() { _painter.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    QPainter& _painter;
};

// Position of a layer in the drawing order; a missing or unknown Type ranks with the body.
int layerRank(const XmlElement& layer) {
    const QString type = layer.attr(QStringLiteral("Type"));
    if (type == QLatin1String("Background"))
        return 0;
    if (type == QLatin1String("Foreground"))
        return 2;
    return 1;
}

} // namespace

// The painter must already be active on its device here, since the kind of paint engine is looked
// at once. Without an engine, text goes out as glyph runs.
OfdPagePainter::OfdPagePainter(OfdDocument& document, QPainter& painter)
    : _document(document)
    , _painter(painter)
    , _glyphsAsOutlines(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster) {}

void OfdPagePainter::paintPage(int index) {
    const OfdDocument::Page& page = _document.page(index);
    for (const OfdDocument::TemplateUse& t : page.templates)
        if (!t.foreground)
            paintContent(*t.content);
    paintContent(*page.content);
    for (const OfdDocument::TemplateUse& t : page.templates)
        if (t.foreground)
            paintContent(*t.content);
    // Annotations come after all templates and layers so that they cover them, and each appearance
    // has its own saved state.
    for (const XmlElement* annot : page.annotations) {
        if (!flag(*annot, QStringLiteral("Visible"), true))
            continue;
        for (const XmlElement* appearance : annot->childrenNamed(QStringLiteral("Appearance"))) {
            SavedState saved(_painter);
            // Objects inside an appearance are placed relative to the top left corner of its
            // Boundary.
            _painter.translate(parseBox(appearance->attr(QStringLiteral("Boundary"))).topLeft());
            paintBlock(*appearance, appearance->attr(QStringLiteral("DrawParam")));
        }
    }
    // The smoothing hint set for the seal pictures ends with this scope.
    SavedState saved(_painter);
    _painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const OfdDocument::Seal& seal : page.seals)
        _painter.drawImage(seal.boundary, seal.picture);
}

void OfdPagePainter::paintContent(const XmlElement& page) {
    const XmlElement* content = page.child(QStringLiteral("Content"));
    if (!content)
        return;
    const std::vector<const XmlElement*> layers = content->childrenNamed(QStringLiteral("Layer"));
    // One pass per rank keeps layers of equal rank in document order: Body A, Background, Body B
    // draws as Background, Body A, Body B.
    for (int rank = 0; rank < 3; ++rank)
        for (const XmlElement* layer : layers)
            if (layerRank(*layer) == rank)
                paintBlock(*layer, layer->attr(QStringLiteral("DrawParam")));
}

void OfdPagePainter::paintBlock(const XmlElement& block, const QString& drawParam) {
    for (const auto& object : block.children())
        paintObject(*object, drawParam);
}

void OfdPagePainter::paintObject(const XmlElement& object, const QString& inherited) {
    const QString& kind = object.name();
    const bool drawable = kind == QLatin1String("PathObject") || kind == QLatin1String("TextObject") ||
                          kind == QLatin1String("ImageObject");
    // A PageBlock only groups objects, so its children are drawn in place with the same inherited
    // DrawParam.
    if (kind == QLatin1String("PageBlock")) {
        paintBlock(object, inherited);
        return;
    }
    if (!drawable || !flag(object, QStringLiteral("Visible"), true))
        return;
    const QString own = object.attr(QStringLiteral("DrawParam"));
    // With neither id given, the result has nothing set and the drawing methods use their own
    // defaults.
    OfdResources::DrawParam param = _document.resources().drawParam(own.isEmpty() ? inherited : own);
    if (!own.isEmpty() && !inherited.isEmpty()) {
        // What the object's own parameters leave open, its layer's may still give.
        const OfdResources::DrawParam outer = _document.resources().drawParam(inherited);
        if (!param.lineWidth)
            param.lineWidth = outer.lineWidth;
        if (!param.fill)
            param.fill = outer.fill;
        if (!param.stroke)
            param.stroke = outer.stroke;
    }
    // Everything from here on, including hints set by paintImage, is undone when the object is
    // finished.
    SavedState saved(_painter);
    bool alphaOk = false;
    // An absent or unreadable Alpha leaves the opacity as it was; 128 gives 128 / 255, about 0.5.
    const int alpha = object.attr(QStringLiteral("Alpha")).toInt(&alphaOk);
    if (alphaOk)
        _painter.setOpacity(std::clamp(alpha, 0, 255) / 255.0);
    // The order matters. The Boundary offset comes first, then the clips, which are given in that
    // shifted frame, and the CTM last, so that it affects the object's own coordinates but not its
    // clips.
    _painter.translate(parseBox(object.attr(QStringLiteral("Boundary"))).topLeft());
    applyClips(object);
    // Passing true combines the CTM with the current transform; replacing it would lose the page
    // scale and the Boundary offset.
    _painter.setTransform(parseCtm(object.attr(QStringLiteral("CTM"))), true);
    if (kind == QLatin1String("PathObject"))
        paintPath(object, param);
    else if (kind == QLatin1String("TextObject"))
        paintText(object, param);
    else
        paintImage(object);
}

void OfdPagePainter::applyClips(const XmlElement& object) {
    const XmlElement* clips = object.child(QStringLiteral("Clips"));
    if (!clips)
        return;
    for (const XmlElement* clip : clips->childrenNamed(QStringLiteral("Clip"))) {
        // The areas of one Clip are gathered in one path, whereas each further Clip narrows the
        // region left by those before it.
        QPainterPath united;
        for (const XmlElement* area : clip->childrenNamed(QStringLiteral("Area"))) {
            const XmlElement* path = area->child(QStringLiteral("Path"));
            if (!path)
                continue;
            QPainterPath p = AbbreviatedPath::parse(path->childText(QStringLiteral("AbbreviatedData")));
            // Points pass through the path's own CTM, then its Boundary offset, then the area's
            // CTM; changing this order would scale or turn the offsets wrongly.
            p = parseCtm(path->attr(QStringLiteral("CTM"))).map(p);
            p.translate(parseBox(path->attr(QStringLiteral("Boundary"))).topLeft());
            united.addPath(parseCtm(area->attr(QStringLiteral("CTM"))).map(p));
        }
        // IntersectClip also keeps the clip to the page box that the caller has set on the
        // painter.
        _painter.setClipPath(united, Qt::IntersectClip);
    }
}

void OfdPagePainter::paintPath(const XmlElement& object, const OfdResources::DrawParam& param) {
    QPainterPath path = AbbreviatedPath::parse(object.childText(QStringLiteral("AbbreviatedData")));
    // The rule is set in both cases because a new QPainterPath starts with odd-even filling.
    if (object.attr(QStringLiteral("Rule")) == QLatin1String("Even-Odd"))
        path.setFillRule(Qt::OddEvenFill);
    else
        path.setFillRule(Qt::WindingFill);
    const OfdResources& res = _document.resources();
    // A path is by default stroked and not filled, the reverse of text. The fill goes first so
    // that the line lies on top of it.
    if (flag(object, QStringLiteral("Fill"), false))
        _painter.fillPath(
            path, res.colour(object.child(QStringLiteral("FillColor")), param.fill.value_or(Qt::black)));
    if (!flag(object, QStringLiteral("Stroke"), true))
        return;
    bool ok = false;
    // The object's own width wins, then the DrawParam's, then the default. A width of 0 is kept
    // and handled below.
    double width = object.attr(QStringLiteral("LineWidth")).toDouble(&ok);
    if (!ok || width < 0)
        width = param.lineWidth.value_or(defaultLineWidth);
    QPen pen(res.colour(object.child(QStringLiteral("StrokeColor")), param.stroke.value_or(Qt::black)),
             width);
    // The DrawParam's cap and join serve where the object names none; an empty or unknown name
    // means a flat cap or a mitre join.
    const QString cap = object.attr(QStringLiteral("Cap"), param.cap);
    pen.setCapStyle(cap == QLatin1String("Round")    ? Qt::RoundCap
                    : cap == QLatin1String("Square") ? Qt::SquareCap
                                                     : Qt::FlatCap);
    const QString join = object.attr(QStringLiteral("Join"), param.join);
    pen.setJoinStyle(join == QLatin1String("Round")   ? Qt::RoundJoin
                     : join == QLatin1String("Bevel") ? Qt::BevelJoin
                                                      : Qt::MiterJoin);
    if (param.miterLimit)
        pen.setMiterLimit(*param.miterLimit);
    QList<double> dashes = param.dashPattern;
    if (object.hasAttr(QStringLiteral("DashPattern")))
        dashes = deltas(object.attr(QStringLiteral("DashPattern")));
    // A zero width would be a divisor below, so such a line is drawn solid.
    if (!dashes.isEmpty() && width > 0) {
        // QPen wants dashes and gaps in pairs. Repeating an odd list keeps its rhythm: 3 1 2
        // becomes 3 1 2 3 1 2.
        if (dashes.size() % 2)
            dashes += dashes;
        // QPen counts dashes in pen widths, not millimetres: a 1 mm dash with a 0.5 mm pen becomes
        // 2. The lower bound keeps every entry above zero.
        for (double& d : dashes)
            d = std::max(d / width, 0.01);
        pen.setDashPattern(dashes);
    }
    // A cosmetic pen ignores the painter's scale, so the line stays as thin as the device draws
    // it.
    if (width == 0)
        pen.setCosmetic(true);
    _painter.strokePath(path, pen);
}

QRawFont OfdPagePainter::systemFont(const QString& fontId, double size) {
    // The prefix separates these entries from those of fontFor, which share the same hash under
    // "e", so the two fonts for one id and size don't replace each other.
    const QString key = QStringLiteral("s%1/%2").arg(fontId).arg(size);
    if (auto it = _fonts.constFind(key); it != _fonts.constEnd())
        return *it;
    const OfdResources::Font* res = _document.resources().font(fontId);
    QFont font(res ? OfdFontMapper::familyFor(res->fontName, res->familyName)
                   : OfdFontMapper::familyFor(QString(), QString()));
    if (res) {
        font.setBold(res->bold);
        font.setItalic(res->italic);
    }
    QRawFont raw = QRawFont::fromFont(font);
    // The size is set on the raw font because QFont takes whole pixels only, and a size in
    // millimetres such as 3.175 would lose its fraction.
    raw.setPixelSize(size);
    _fonts.insert(key, raw);
    return raw;
}

// Prefers the font embedded in the document and takes the system font when that one is not valid.
// Either result is cached, so the choice is made once per id and size.
QRawFont OfdPagePainter::fontFor(const QString& fontId, double size) {
    const QString key = QStringLiteral("e%1/%2").arg(fontId).arg(size);
    if (auto it = _fonts.constFind(key); it != _fonts.constEnd())
        return *it;
    QRawFont raw = _document.embeddedFont(fontId, size, !_glyphsAsOutlines);
    if (!raw.isValid())
        raw = systemFont(fontId, size);
    _fonts.insert(key, raw);
    return raw;
}

void OfdPagePainter::paintText(const XmlElement& object, const OfdResources::DrawParam& param) {
    bool ok = false;
    const double size = object.attr(QStringLiteral("Size")).toDouble(&ok);
    // A missing, unreadable, zero, negative or huge size draws nothing, before any font is built.
    if (!ok || size <= 0 || size > 10000)
        return;
    const QString fontId = object.attr(QStringLiteral("Font"));
    const QRawFont primary = fontFor(fontId, size);
    // Needed even when the embedded font loads, because it may lack single characters; the choice
    // is made per character below.
    const QRawFont fallback = systemFont(fontId, size);
    const OfdResources& res = _document.resources();
    const bool fill = flag(object, QStringLiteral("Fill"), true);
    const bool stroke = flag(object, QStringLiteral("Stroke"), false);
    const QColor fillColour =
        res.colour(object.child(QStringLiteral("FillColor")), param.fill.value_or(Qt::black));
    const QColor strokeColour =
        res.colour(object.child(QStringLiteral("StrokeColor")), param.stroke.value_or(Qt::black));
    const double hScale =
        object.hasAttr(QStringLiteral("HScale")) ? object.attr(QStringLiteral("HScale")).toDouble() : 1.0;

    // Declared outside the loop, so a TextCode without X or Y starts from the coordinate the
    // previous one left.
    QPointF pen(0, 0);
    QList<quint32> cgGlyphs; // glyphs a CGTransform gives the next TextCode's characters, by position
    QList<int> cgPositions;
    for (const auto& child : object.children()) {
        if (child->name() == QLatin1String("CGTransform")) {
            const int position = child->attr(QStringLiteral("CodePosition")).toInt();
            const int codes = child->attr(QStringLiteral("CodeCount")).toInt();
            const QList<QStringView> glyphs =
                QStringView(child->childText(QStringLiteral("Glyphs"))).split(u' ', Qt::SkipEmptyParts);
            // Only a one-to-one mapping is taken: position 2, count 3 and glyphs "10 11 12" serve
            // characters 2, 3 and 4. Otherwise the font's own character map decides.
            if (codes == glyphs.size())
                for (int k = 0; k < codes; ++k) {
                    cgPositions.append(position + k);
                    cgGlyphs.append(glyphs[k].toUInt());
                }
            continue;
        }
        if (child->name() != QLatin1String("TextCode"))
            continue;
        const XmlElement& code = *child;
        if (code.hasAttr(QStringLiteral("X")))
            pen.setX(code.attr(QStringLiteral("X")).toDouble());
        if (code.hasAttr(QStringLiteral("Y")))
            pen.setY(code.attr(QStringLiteral("Y")).toDouble());
        // Whole code points, not UTF-16 units, so a character outside the basic plane uses one
        // index and one delta.
        const QList<uint> chars = code.text().toUcs4();
        const QList<double> dx = deltas(code.attr(QStringLiteral("DeltaX")));
        const QList<double> dy = deltas(code.attr(QStringLiteral("DeltaY")));
        QList<quint32> primaryGlyphs, fallbackGlyphs;
        QList<QPointF> primaryPositions, fallbackPositions;
        double advance = 0; // of the previous glyph, for characters without a DeltaX
        for (qsizetype i = 0; i < chars.size(); ++i) {
            if (i > 0) {
                // Delta i - 1 leads from character i - 1 to i. With DeltaX "5" and three
                // characters from 0, the second sits at 5 and the third at 5 plus the second's
                // advance. If there is a DeltaY, a missing DeltaX adds nothing, so vertical text
                // stays in its column.
                const bool hasDx = i - 1 < dx.size();
                if (hasDx)
                    pen.rx() += dx[i - 1];
                if (i - 1 < dy.size())
                    pen.ry() += dy[i - 1];
                if (!hasDx && dy.isEmpty())
                    pen.rx() += advance;
            }
            const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), 1);
            advance = 0;
            // Blanks draw no glyph but still use up their delta; where none is given they move the
            // pen by a quarter of the size, 1 mm at size 4.
            if (one.trimmed().isEmpty()) {
                advance = size * 0.25;
                continue;
            }
            // A glyph named by a CGTransform goes before the font's character map, which a subset
            // font may not have.
            const qsizetype cg = cgPositions.indexOf(int(i));
            const QList<quint32> g =
                cg >= 0 ? QList<quint32>{cgGlyphs[cg]} : primary.glyphIndexesForString(one);
            // Glyph 0 is the font's sign for a missing character, so such a character goes to the
            // fallback font, looked up by its code point.
            if (!g.isEmpty() && g.first() != 0) {
                primaryGlyphs.append(g.first());
                primaryPositions.append(pen);
                advance = primary.advancesForGlyphIndexes(QList<quint32>{g.first()}).value(0).x();
            } else {
                const QList<quint32> f = fallback.glyphIndexesForString(one);
                if (!f.isEmpty()) {
                    fallbackGlyphs.append(f.first());
                    fallbackPositions.append(pen);
                    advance = fallback.advancesForGlyphIndexes(f).value(0).x();
                }
            }
        }
        // Code positions count from the start of one TextCode, so the mapping must not reach the
        // next.
        cgPositions.clear();
        cgGlyphs.clear();
        _painter.save();
        if (hScale > 0 && hScale != 1.0) {
            // Glyphs narrower or wider around their own origins, positions untouched.
            for (QPointF& p : primaryPositions)
                p.rx() /= hScale;
            for (QPointF& p : fallbackPositions)
                p.rx() /= hScale;
            // With hScale 0.5 a glyph at 10 was moved to 20; this scale brings it back to 10 and
            // halves its width.
            _painter.scale(hScale, 1);
        }
        // A glyph run carries a single font, so the characters of the two fonts are drawn as
        // separate runs.
        for (int which = 0; which < 2; ++which) {
            const QList<quint32>& glyphs = which ? fallbackGlyphs : primaryGlyphs;
            if (glyphs.isEmpty())
                continue;
            QGlyphRun run;
            run.setRawFont(which ? fallback : primary);
            run.setGlyphIndexes(glyphs);
            run.setPositions(which ? fallbackPositions : primaryPositions);
            const QRawFont& font = which ? fallback : primary;
            const QList<QPointF>& positions = which ? fallbackPositions : primaryPositions;
            QPainterPath outline;
            // Outlines are built for raster filling and for stroking; plain filled text on other
            // devices does without them.
            if (stroke || (fill && _glyphsAsOutlines))
                for (qsizetype k = 0; k < glyphs.size(); ++k)
                    outline.addPath(font.pathForGlyph(glyphs[k]).translated(positions[k]));
            if (fill && _glyphsAsOutlines) {
                _painter.fillPath(outline, fillColour);
            } else if (fill) {
                // drawGlyphRun takes its colour from the pen, not the brush.
                _painter.setPen(fillColour);
                _painter.drawGlyphRun(QPointF(0, 0), run);
            }
            if (stroke)
                _painter.strokePath(outline, QPen(strokeColour, param.lineWidth.value_or(defaultLineWidth)));
        }
        _painter.restore();
    }
}

void OfdPagePainter::paintImage(const XmlElement& object) {
    const QImage image = _document.image(object.attr(QStringLiteral("ResourceID")));
    // An image fills the unit square, and the transform set by paintObject gives it size and
    // place. Mapping the square to device units shows the scaling: 100 pixels onto 300 stay sharp,
    // 1000 onto 300 are smoothed.
    const QRectF target = _painter.worldTransform().mapRect(QRectF(0, 0, 1, 1));
    // Scaled up (a QR code, a seal) pixels stay sharp; scaled down (a photo) they are smoothed.
    _painter.setRenderHint(QPainter::SmoothPixmapTransform,
                           target.width() < image.width() || target.height() < image.height());
    _painter.drawImage(QRectF(0, 0, 1, 1), image);
}

} // namespace tessavo::ofd
