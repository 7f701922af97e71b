#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tessavo::ofd {

class XmlElement;

// The resources of a document (PublicRes, DocumentRes, each page's PageRes), by ID: IDs are unique within
// a document, so one table serves every page.
class OfdResources {
public:
    struct Font {
        QString fontName;
        QString familyName;
        bool bold = false;
        bool italic = false;
        QString file; // archive path of an embedded font file, empty when none
    };

    // What a graphic unit draws with once its DrawParam chain (Relative) is followed; empty members were
    // given nowhere along the chain.
    struct DrawParam {
        std::optional<double> lineWidth;
        QString join;
        QString cap;
        QList<double> dashPattern;
        double dashOffset = 0;
        std::optional<double> miterLimit;
        std::optional<QColor> fill;
        std::optional<QColor> stroke;
    };

    // Reads one resource file; `path` is its archive path, against which BaseLoc and file names resolve.
    void add(const XmlElement& res, const QString& path);

    const Font* font(const QString& id) const;
    QString mediaFile(const QString& id) const;
    DrawParam drawParam(const QString& id) const;

    // A colour element (FillColor, StrokeColor) in its colour space (RGB, GRAY, CMYK; values decimal or
    // "#hex"), with its Alpha. `fallback` when the element is absent or unreadable.
    QColor colour(const XmlElement* element, const QColor& fallback) const;

private:
    QHash<QString, Font> _fonts;
    QHash<QString, QString> _media;
    QHash<QString, QString> _colourSpaces; // ID -> Type
    QHash<QString, const XmlElement*> _drawParams;
};

} // namespace tessavo::ofd
