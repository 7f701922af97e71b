/*
 * Turns XML bytes into a tree in one pass over the stream reader's tokens, which the lookups then
 * search by local name. During parsing, a stack of raw pointers holds the open elements from the
 * root down, and its top receives the next child or run of text. Parents own their children, so
 * destroying the root frees the whole tree, and the pointers the lookups return are valid only as
 * long as it lives.
 */
#include "ofd/XmlElement.h"

#include "ofd/OfdError.h"

#include <QXmlStreamReader>

namespace tessavo::ofd {

std::unique_ptr<XmlElement> XmlElement::parse(const QByteArray& xml, const QString& entry, int maxElements,
                                              int maxDepth, int* elements) {
    QXmlStreamReader reader(xml);
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> stack;
    int count = 0;
    auto fail = [&](const QString& why) { throw OfdError(OfdErrorCause::BadXml, why, entry); };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            fail(QStringLiteral("XML with a DTD"));
            break;
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("XML entity reference"));
            break;
        case QXmlStreamReader::StartElement: {
            if (++count > maxElements)
                fail(QStringLiteral("more than %1 XML elements").arg(maxElements));
            // The stack holds the ancestors of the new element: with a maxDepth of 2 the root and
            // its children pass, and a grandchild, meeting a stack of 2, fails.
            if (int(stack.size()) >= maxDepth)
                fail(QStringLiteral("XML nested deeper than %1").arg(maxDepth));
            auto element = std::make_unique<XmlElement>();
            element->_name = reader.name().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                element->_attrs.insert(a.name().toString(), a.value().toString());
            // Taken before the moves below empty the unique_ptr; the element itself stays where it
            // is on the heap.
            XmlElement* raw = element.get();
            if (stack.empty()) {
                if (root)
                    fail(QStringLiteral("more than one root element"));
                root = std::move(element);
            } else {
                raw->_parent = stack.back();
                stack.back()->_children.push_back(std::move(element));
            }
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Runs of text before and after a child element are joined into one string.
            if (!stack.empty())
                stack.back()->_text += reader.text();
            break;
        default:
            break;
        }
    }
    // A syntax error also ends the loop, so a tree cut off halfway is rejected here.
    if (reader.hasError())
        fail(QStringLiteral("malformed XML: %1").arg(reader.errorString()));
    if (!root)
        fail(QStringLiteral("empty XML"));
    if (elements)
        *elements = count;
    return root;
}

const XmlElement* XmlElement::child(const QString& name) const {
    for (const auto& c : _children)
        if (c->_name == name)
            return c.get();
    return nullptr;
}

std::vector<const XmlElement*> XmlElement::childrenNamed(const QString& name) const {
    std::vector<const XmlElement*> out;
    for (const auto& c : _children)
        if (c->_name == name)
            out.push_back(c.get());
    return out;
}

QString XmlElement::childText(const QString& name) const {
    const XmlElement* c = child(name);
    return c ? c->_text.trimmed() : QString();
}

} // namespace tessavo::ofd
