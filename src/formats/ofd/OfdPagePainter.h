#pragma once

#include "ofd/OfdResources.h"

#include <QHash>
#include <QRawFont>
#include <QString>

class QPainter;

namespace tessavo::ofd {

class OfdDocument;
class XmlElement;

// Draws one page of a document with a painter whose coordinates are the page's millimetres. Order, back
// to front: background templates, the page's layers (Background, Body, Foreground), foreground templates,
// annotations, seals. Text is drawn as glyph runs, so a PDF painter keeps it as text.
class OfdPagePainter {
public:
    OfdPagePainter(OfdDocument& document, QPainter& painter);

    // Throws OfdError when an image or font the page needs cannot be read.
    void paintPage(int index);

private:
    void paintContent(const XmlElement& page);
    void paintBlock(const XmlElement& block, const QString& drawParam);
    void paintObject(const XmlElement& object, const QString& drawParam);
    void paintPath(const XmlElement& object, const OfdResources::DrawParam& param);
    void paintText(const XmlElement& object, const OfdResources::DrawParam& param);
    void paintImage(const XmlElement& object);
    void applyClips(const XmlElement& object);
    QRawFont fontFor(const QString& fontId, double size);
    QRawFont systemFont(const QString& fontId, double size);

    OfdDocument& _document;
    QPainter& _painter;
    QHash<QString, QRawFont> _fonts;
    // Glyphs at a few pixels' size under a large scale come out of the raster glyph cache blurred and
    // heavy; on pictures they are filled as outlines, on PDF pages drawn as text.
    bool _glyphsAsOutlines;
};

} // namespace tessavo::ofd
