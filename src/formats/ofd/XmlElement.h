#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace tessavo::ofd {

// One element of a small XML tree, names without their namespace prefix ("ofd:Page" is "Page").
class XmlElement {
public:
    // Parses a whole entry. A DTD or an entity reference is refused (no expansion, no billion laughs),
    // as are more elements or deeper nesting than the limits. Throws OfdError(BadXml) naming `entry`.
    // `elements`, when given, receives the number of elements read.
    static std::unique_ptr<XmlElement> parse(const QByteArray& xml, const QString& entry, int maxElements,
                                             int maxDepth, int* elements = nullptr);

    const QString& name() const { return _name; }
    // The element's own characters, as written (a TextCode's spaces count).
    const QString& text() const { return _text; }
    QString attr(const QString& name, const QString& fallback = {}) const {
        return _attrs.value(name, fallback);
    }
    bool hasAttr(const QString& name) const { return _attrs.contains(name); }
    const XmlElement* parent() const { return _parent; }

    const std::vector<std::unique_ptr<XmlElement>>& children() const { return _children; }
    const XmlElement* child(const QString& name) const;
    std::vector<const XmlElement*> childrenNamed(const QString& name) const;
    // The trimmed text of a child, empty when there is none.
    QString childText(const QString& name) const;

private:
    QString _name;
    QString _text;
    QHash<QString, QString> _attrs;
    std::vector<std::unique_ptr<XmlElement>> _children;
    const XmlElement* _parent = nullptr;
};

} // namespace tessavo::ofd
