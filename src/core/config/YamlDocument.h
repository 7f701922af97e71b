#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tessavo {

struct YamlDocumentData;

// A node of a parsed document. It keeps its document alive.
class YamlNode {
public:
    bool isMapping() const;

    // The value under the scalar key that reads exactly `key`, if the node is a mapping that has one.
    std::optional<YamlNode> value(QStringView key) const;

    // The node's type under the YAML 1.2 core schema: "null", "bool", "int", "float", "str", "seq" or
    // "map". Only plain scalars are resolved; quoted scalars are strings.
    QString coreType() const;

    // The value as a signed 64-bit integer. Only plain scalars in the core schema's forms count:
    // [-+]?[0-9]+ (017 is 17), 0o[0-7]+ and 0x[0-9a-fA-F]+. Throws YamlTypeError for anything else,
    // an integer out of range included.
    qint64 toInt64() const;

private:
    friend class YamlDocument;
    YamlNode(std::shared_ptr<const YamlDocumentData> document, qsizetype node);

    std::shared_ptr<const YamlDocumentData> _document;
    qsizetype _node; // index into the document's nodes
};

// One YAML 1.2 document, read from libyaml's events into a tree of our own. Duplicate keys, a second
// document in the text, an alias without an anchor before it and nesting deeper than 64 levels are
// syntax errors. An alias is the node of its anchor, shared, never a copy: many aliases cost nothing.
class YamlDocument {
public:
    // Throws YamlSyntaxError.
    static YamlDocument parse(const QString& text);

    // The root node, or nothing for an empty document (no text, or only comments).
    std::optional<YamlNode> root() const;

private:
    explicit YamlDocument(std::shared_ptr<const YamlDocumentData> data)
        : _data(std::move(data)) {}
    std::shared_ptr<const YamlDocumentData> _data;
};

} // namespace tessavo
