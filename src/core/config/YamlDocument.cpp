#include "config/YamlDocument.h"

#include "config/YamlErrors.h"
#include "log/VisibleText.h"

#include <yaml.h>

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QtNumeric>

#include <algorithm>
#include <climits>
#include <new>
#include <utility>
#include <vector>

namespace tessavo {

struct YamlDocumentData {
    enum class Kind : quint8 { Scalar, Sequence, Mapping };
    struct Node {
        Kind kind = Kind::Scalar;
        bool plain = false;        // a plain scalar: the core schema decides its type
        QString tag;               // a scalar's tag in full ("tag:yaml.org,2002:int"); empty if none
        QString text;              // a scalar's value
        QList<qsizetype> children; // a sequence's items; a mapping's keys and values, alternating
    };
    std::vector<Node> nodes;
    qsizetype root = -1;
};

namespace {

using Kind = YamlDocumentData::Kind;
using Node = YamlDocumentData::Node;

constexpr qsizetype excerptWidth = 72;
constexpr qsizetype maxDepth = 64;
constexpr QChar byteOrderMark(0xFEFF);

// libyaml's line breaks: it counts lines by these, NEL, LS and PS included.
bool isBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

qsizetype textStart(QStringView text) {
    return text.startsWith(byteOrderMark) ? 1 : 0;
}

// The position in `text` of libyaml's character `index`: libyaml counts characters (code points), not
// bytes, and skips a leading byte order mark.
qsizetype positionOf(QStringView text, size_t index) {
    qsizetype pos = textStart(text);
    for (size_t i = 0; i < index && pos < text.size(); ++i)
        pos += text[pos].isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate() ? 2 : 1;
    return pos;
}

// The position in `text` of byte `offset` of its UTF-8 form.
qsizetype positionOfByte(QStringView text, const QByteArray& utf8, size_t offset) {
    const qsizetype bomBytes = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype end = std::min(qsizetype(offset), utf8.size());
    size_t characters = 0;
    for (qsizetype i = bomBytes; i < end; ++i)
        if ((uchar(utf8[i]) & 0xC0) != 0x80)
            ++characters;
    return positionOf(text, characters);
}

// A place in the text: line and column counted from 1 as libyaml counts them, and the line around it.
struct Place {
    int line = 1;
    int column = 1;
    qsizetype lineStart = 0;
    qsizetype lineEnd = 0;
    qsizetype position = 0;
};

Place placeAt(QStringView text, qsizetype pos) {
    pos = std::clamp<qsizetype>(pos, textStart(text), text.size());
    // The LF of a CR LF belongs to the line that the CR ends.
    if (pos > 0 && pos < text.size() && text[pos] == u'\n' && text[pos - 1] == u'\r')
        --pos;
    Place place;
    place.position = pos;
    place.lineStart = textStart(text);
    for (qsizetype i = place.lineStart; i < pos; ++i) {
        if (!isBreak(text[i]))
            continue;
        if (text[i] == u'\r' && i + 1 < pos && text[i + 1] == u'\n')
            ++i;
        ++place.line;
        place.lineStart = i + 1;
    }
    place.lineEnd = pos;
    while (place.lineEnd < text.size() && !isBreak(text[place.lineEnd]))
        ++place.lineEnd;
    for (qsizetype i = place.lineStart; i < pos; ++i)
        if (!(text[i].isLowSurrogate() && i > place.lineStart && text[i - 1].isHighSurrogate()))
            ++place.column;
    return place;
}

// Two lines: the faulty source line (cut to a window around the column on a long line) and a marker
// line under the span.
QString excerpt(QStringView text, const Place& place, qsizetype spanLength) {
    QString source = text.sliced(place.lineStart, place.lineEnd - place.lineStart).toString();
    qsizetype col = place.position - place.lineStart;
    QString prefix;
    if (source.size() > excerptWidth) {
        const qsizetype from = std::clamp<qsizetype>(col - excerptWidth / 2, 0, source.size() - excerptWidth);
        source = source.mid(from, excerptWidth);
        if (from > 0) {
            prefix = QStringLiteral("...");
            source = prefix + source;
        }
        col = col - from + prefix.size();
        source += QStringLiteral("...");
    }
    qsizetype span = std::clamp<qsizetype>(spanLength, 1, std::max<qsizetype>(1, source.size() - col));
    // Control characters are shown, never passed to the screen or terminal; the caret follows what is
    // shown.
    // The caret may stand just past the line's end (a value cut short): nothing of the line is under it.
    const qsizetype from = std::min(col, source.size());
    const qsizetype to = std::min(col + span, source.size());
    const QString before = visibleText(QStringView(source).first(from));
    span = std::max<qsizetype>(1, visibleText(QStringView(source).sliced(from, to - from)).size());
    source = visibleText(source);
    col = before.size() + (col - from);
    // Tabs keep their place in the marker line so that the caret lines up.
    QString pad = before;
    for (QChar& c : pad)
        if (c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    const QString number = QString::number(place.line);
    const QString gutter(number.size(), QLatin1Char(' '));
    return number + QStringLiteral(" | ") + source + QLatin1Char('\n') + gutter + QStringLiteral(" | ") +
           pad + QString(span, QLatin1Char('^'));
}

// An error that marks the text from position `from` to `to` (cut to the end of the first line).
[[noreturn]] void throwSyntaxError(QStringView text, qsizetype from, qsizetype to, const QString& message) {
    const Place place = placeAt(text, from);
    throw YamlSyntaxError(place.line, place.column, message, excerpt(text, place, to - place.position));
}

QString shortValue(const QString& s) {
    constexpr qsizetype limit = 40;
    return visibleText(s.size() > limit ? s.left(limit) + QStringLiteral("...") : s);
}

QString fromYaml(const yaml_char_t* text) {
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// YAML 1.2 asks a reader to ignore a directive it does not know and to read a document marked with
// another 1.x version as best it can; libyaml 0.2.5 refuses both. Such a directive becomes a comment and
// such a version 1.2, written over in place so that every line and column stays where it is. Only the
// lines before the first document can hold directives.
QString withReadableDirectives(QString text) {
    static const QRegularExpression name(QStringLiteral("^%([^ \\t]+)"));
    static const QRegularExpression version(QStringLiteral("^%YAML[ \\t]+0*1\\.([0-9]{1,9})(?=[ \\t]|$)"));
    qsizetype start = textStart(text);
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isBreak(text[end]))
            ++end;
        const QString line = text.sliced(start, end - start);
        if (line.startsWith(QLatin1Char('%'))) {
            const QString directive = name.match(line).captured(1);
            const QRegularExpressionMatch match = version.match(line);
            const int minor = match.hasMatch() ? match.captured(1).toInt() : 1;
            if (!directive.isEmpty() && directive != QLatin1String("YAML") &&
                directive != QLatin1String("TAG"))
                text[start] = QLatin1Char('#');
            else if (minor != 1 && minor != 2)
                text.replace(start + match.capturedStart(1), match.capturedLength(1),
                             QLatin1Char('2') + QString(match.capturedLength(1) - 1, QLatin1Char(' ')));
        } else {
            const QString content = line.trimmed();
            if (!content.isEmpty() && !content.startsWith(QLatin1Char('#')))
                break;
        }
        start = end + 1;
    }
    return text;
}

// The number of `key`, a new one (taken from `next`) the first time the key is seen.
template <typename Key>
int numberOf(QHash<Key, int>& numbers, const Key& key, int& next) {
    const auto known = numbers.constFind(key);
    if (known != numbers.cend())
        return *known;
    numbers.insert(key, next);
    return next++;
}

// Builds the document's nodes from libyaml's events. The open collections sit on a stack of our own,
// so no depth of text can exhaust the call stack.
class TreeBuilder {
public:
    TreeBuilder(QStringView text, YamlDocumentData& data)
        : _text(text)
        , _data(data) {}

    void add(const yaml_event_t& event);
    [[noreturn]] void throwParserError(const yaml_parser_t& parser, const QByteArray& utf8) const;

private:
    struct Open {
        qsizetype node;
        bool isKey;
        yaml_mark_t start;
        QSet<int> keyShapes; // a mapping's keys so far
    };

    qsizetype newNode(Node node, const yaml_char_t* anchor);
    bool place(qsizetype node);
    void settleShape(qsizetype node);
    int shapeOf(qsizetype node);
    void checkKey(qsizetype node, bool isKey, const yaml_mark_t& start, const yaml_mark_t& end);
    [[noreturn]] void fail(const yaml_mark_t& start, const yaml_mark_t& end, const QString& message) const;

    QStringView _text;
    YamlDocumentData& _data;
    std::vector<Open> _open;
    QHash<QString, qsizetype> _anchors; // a later anchor of the same name wins, as YAML says
    // Two keys are the same when they read the same: scalars by their text (whatever their quotes or
    // tag), collections by their items, a mapping's pairs in any order. Each distinct shape gets a
    // number when its node is complete, so comparing two keys costs one look-up however large they are.
    std::vector<int> _shapes; // per node; -1 while the node is open
    QHash<QString, int> _scalarShapes;
    QHash<QList<int>, int> _collectionShapes;
    int _nextShape = 0;
    int _documents = 0;
    bool _documentEnded = false;
    // The last event, when it was a plain scalar: where it started and ended.
    std::optional<std::pair<yaml_mark_t, yaml_mark_t>> _lastPlainScalar;
};

void TreeBuilder::add(const yaml_event_t& event) {
    std::optional<std::pair<yaml_mark_t, yaml_mark_t>> plainScalar;
    switch (event.type) {
    case YAML_DOCUMENT_START_EVENT:
        if (++_documents > 1)
            fail(event.start_mark, event.start_mark, QStringLiteral("only one document is allowed"));
        break;
    case YAML_DOCUMENT_END_EVENT:
        _documentEnded = true;
        break;
    case YAML_ALIAS_EVENT: {
        const QString name = fromYaml(event.data.alias.anchor);
        const auto anchored = _anchors.constFind(name);
        if (anchored == _anchors.cend())
            fail(event.start_mark, event.end_mark,
                 QStringLiteral("no anchor &%1 before this alias").arg(shortValue(name)));
        const qsizetype node = *anchored;
        checkKey(node, place(node), event.start_mark, event.end_mark);
        break;
    }
    case YAML_SCALAR_EVENT: {
        const auto& scalar = event.data.scalar;
        Node node;
        node.plain = scalar.style == YAML_PLAIN_SCALAR_STYLE;
        node.tag = fromYaml(scalar.tag);
        node.text = QString::fromUtf8(reinterpret_cast<const char*>(scalar.value), qsizetype(scalar.length));
        const qsizetype index = newNode(std::move(node), scalar.anchor);
        settleShape(index);
        checkKey(index, place(index), event.start_mark, event.end_mark);
        if (scalar.style == YAML_PLAIN_SCALAR_STYLE)
            plainScalar.emplace(event.start_mark, event.end_mark);
        break;
    }
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: {
        if (qsizetype(_open.size()) >= maxDepth)
            fail(event.start_mark, event.start_mark,
                 QStringLiteral("nesting deeper than %1 levels").arg(maxDepth));
        const bool mapping = event.type == YAML_MAPPING_START_EVENT;
        Node node;
        node.kind = mapping ? Kind::Mapping : Kind::Sequence;
        const qsizetype index = newNode(std::move(node), mapping ? event.data.mapping_start.anchor
                                                                 : event.data.sequence_start.anchor);
        const bool isKey = place(index);
        _open.push_back({index, isKey, event.start_mark, {}});
        break;
    }
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT: {
        const Open closed = std::move(_open.back());
        _open.pop_back();
        settleShape(closed.node);
        checkKey(closed.node, closed.isKey, closed.start, event.end_mark);
        break;
    }
    default:
        break;
    }
    _lastPlainScalar = plainScalar;
}

qsizetype TreeBuilder::newNode(Node node, const yaml_char_t* anchor) {
    const qsizetype index = qsizetype(_data.nodes.size());
    _data.nodes.push_back(std::move(node));
    _shapes.push_back(-1);
    if (anchor)
        _anchors.insert(fromYaml(anchor), index);
    return index;
}

// Hangs the node under the innermost open collection (or makes it the root); true when it is a key.
bool TreeBuilder::place(qsizetype node) {
    if (_open.empty()) {
        _data.root = node;
        return false;
    }
    Node& parent = _data.nodes[size_t(_open.back().node)];
    parent.children.append(node);
    return parent.kind == Kind::Mapping && parent.children.size() % 2 == 1;
}

void TreeBuilder::settleShape(qsizetype node) {
    const Node& n = _data.nodes[size_t(node)];
    if (n.kind == Kind::Scalar) {
        _shapes[size_t(node)] = numberOf(_scalarShapes, n.text, _nextShape);
    } else {
        QList<int> shape{n.kind == Kind::Mapping ? -2 : -1};
        bool known = true;
        for (const qsizetype child : n.children) {
            const int s = _shapes[size_t(child)];
            known = known && s >= 0;
            shape.append(s);
        }
        if (!known) {
            // An alias to a collection that holds it: a shape of its own, equal to no other.
            _shapes[size_t(node)] = _nextShape++;
            return;
        }
        if (n.kind == Kind::Mapping) {
            std::vector<std::pair<int, int>> pairs;
            for (qsizetype i = 1; i + 1 < shape.size(); i += 2)
                pairs.emplace_back(shape[i], shape[i + 1]);
            std::sort(pairs.begin(), pairs.end());
            shape.resize(1);
            for (const auto& [key, value] : pairs)
                shape << key << value;
        }
        _shapes[size_t(node)] = numberOf(_collectionShapes, shape, _nextShape);
    }
}

int TreeBuilder::shapeOf(qsizetype node) {
    int& shape = _shapes[size_t(node)];
    if (shape < 0)
        shape = _nextShape++; // still open: an alias inside the collection it names
    return shape;
}

void TreeBuilder::checkKey(qsizetype node, bool isKey, const yaml_mark_t& start, const yaml_mark_t& end) {
    if (!isKey)
        return;
    QSet<int>& keys = _open.back().keyShapes;
    const int shape = shapeOf(node);
    if (keys.contains(shape))
        fail(start, end, QStringLiteral("duplicate key"));
    keys.insert(shape);
}

void TreeBuilder::fail(const yaml_mark_t& start, const yaml_mark_t& end, const QString& message) const {
    throwSyntaxError(_text, positionOf(_text, start.index), positionOf(_text, end.index), message);
}

void TreeBuilder::throwParserError(const yaml_parser_t& parser, const QByteArray& utf8) const {
    const QString problem = QString::fromUtf8(parser.problem ? parser.problem : "invalid YAML");
    switch (parser.error) {
    case YAML_MEMORY_ERROR:
        throw std::bad_alloc();
    case YAML_READER_ERROR: {
        // The text came from a QString, so it is valid UTF-8: what is left is a character that YAML
        // does not allow, hard to see in the excerpt.
        const qsizetype at = positionOfByte(_text, utf8, parser.problem_offset);
        QString message = problem;
        if (parser.problem_value >= 0)
            message += QStringLiteral(" (U+%1)").arg(
                QString::number(parser.problem_value, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        throwSyntaxError(_text, at, at + 1, message);
    }
    default:
        break;
    }
    const yaml_mark_t& at = parser.problem_mark;
    // Whatever libyaml found after the end of the first document, it is a second one.
    if (_documentEnded)
        fail(at, at, QStringLiteral("only one document is allowed"));
    // libyaml reads "a: 1\n  b: 2" as the value "1 b" followed by a stray ':' and reports the ':'. The
    // mistake is where the value began to run on: show that.
    if (_lastPlainScalar && _lastPlainScalar->first.line < at.line &&
        problem == QLatin1String("mapping values are not allowed in this context"))
        fail(
            _lastPlainScalar->first, _lastPlainScalar->second,
            QStringLiteral("this plain value runs on to line %1, where ':' is not allowed").arg(at.line + 1));
    QString message = problem;
    if (parser.context) {
        message += QStringLiteral(" (") + QString::fromUtf8(parser.context);
        if (parser.context_mark.index != at.index)
            message += QStringLiteral(" at line %1, column %2")
                           .arg(parser.context_mark.line + 1)
                           .arg(parser.context_mark.column + 1);
        message += QLatin1Char(')');
    }
    fail(at, at, message);
}

bool isIntTag(const QString& tag) {
    return tag == QLatin1String("tag:yaml.org,2002:int");
}

QString plainScalarType(const QString& s) {
    static const QRegularExpression nullRe(QStringLiteral("^(null|Null|NULL|~|)$"));
    static const QRegularExpression boolRe(QStringLiteral("^(true|True|TRUE|false|False|FALSE)$"));
    static const QRegularExpression intRe(QStringLiteral("^([-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+)$"));
    static const QRegularExpression floatRe(
        QStringLiteral("^([-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?|[-+]?\\.(inf|Inf|INF)|"
                       "\\.nan|\\.NaN|\\.NAN)$"));
    if (nullRe.match(s).hasMatch())
        return QStringLiteral("null");
    if (boolRe.match(s).hasMatch())
        return QStringLiteral("bool");
    if (intRe.match(s).hasMatch())
        return QStringLiteral("int");
    if (floatRe.match(s).hasMatch())
        return QStringLiteral("float");
    return QStringLiteral("str");
}

// Digits of `base` into a magnitude no larger than `limit`; nothing when a digit is out of place or the
// magnitude overflows.
std::optional<quint64> parseMagnitude(QStringView digits, int base, quint64 limit) {
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const int d = c.isDigit() ? c.digitValue() : (c.toLower().unicode() - 'a' + 10);
        if (d < 0 || d >= base)
            return std::nullopt;
        if (qMulOverflow(value, quint64(base), &value) || qAddOverflow(value, quint64(d), &value))
            return std::nullopt;
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

std::optional<qint64> parseCoreInt(const QString& s) {
    constexpr quint64 maxPositive = quint64(LLONG_MAX);
    if (s.startsWith(QLatin1String("0o")) || s.startsWith(QLatin1String("0x"))) {
        const auto magnitude =
            parseMagnitude(QStringView(s).mid(2), s.at(1) == QLatin1Char('o') ? 8 : 16, maxPositive);
        if (!magnitude)
            return std::nullopt;
        return qint64(*magnitude);
    }
    const bool negative = s.startsWith(QLatin1Char('-'));
    const bool signedText = negative || s.startsWith(QLatin1Char('+'));
    const auto magnitude =
        parseMagnitude(QStringView(s).mid(signedText ? 1 : 0), 10, maxPositive + (negative ? 1 : 0));
    if (!magnitude)
        return std::nullopt;
    if (negative)
        return *magnitude == maxPositive + 1 ? LLONG_MIN : -qint64(*magnitude);
    return qint64(*magnitude);
}

} // namespace

YamlNode::YamlNode(std::shared_ptr<const YamlDocumentData> document, qsizetype node)
    : _document(std::move(document))
    , _node(node) {}

bool YamlNode::isMapping() const {
    return _document->nodes[size_t(_node)].kind == Kind::Mapping;
}

std::optional<YamlNode> YamlNode::value(QStringView key) const {
    const Node& node = _document->nodes[size_t(_node)];
    if (node.kind != Kind::Mapping)
        return std::nullopt;
    for (qsizetype i = 0; i + 1 < node.children.size(); i += 2) {
        const Node& k = _document->nodes[size_t(node.children[i])];
        if (k.kind == Kind::Scalar && k.text == key)
            return YamlNode(_document, node.children[i + 1]);
    }
    return std::nullopt;
}

QString YamlNode::coreType() const {
    const Node& node = _document->nodes[size_t(_node)];
    switch (node.kind) {
    case Kind::Mapping:
        return QStringLiteral("map");
    case Kind::Sequence:
        return QStringLiteral("seq");
    case Kind::Scalar:
        break;
    }
    if (isIntTag(node.tag))
        return QStringLiteral("int");
    if (!node.tag.isEmpty())
        return node.tag;
    if (!node.plain)
        return QStringLiteral("str");
    return plainScalarType(node.text);
}

qint64 YamlNode::toInt64() const {
    const Node& node = _document->nodes[size_t(_node)];
    const QString type = coreType();
    const QString text = node.kind == Kind::Scalar ? node.text : QString();
    if (type == QLatin1String("int")) {
        if (const auto value = parseCoreInt(text))
            return *value;
        throw YamlTypeError(
            QStringLiteral("type 'int' out of the range of type 'int64' (signed 64-bit integer): %1")
                .arg(shortValue(text)));
    }
    QString description =
        QStringLiteral("type '%1' is not a subtype of type 'int64' (signed 64-bit integer)").arg(type);
    if (!text.isEmpty())
        description += QStringLiteral(": \"%1\"").arg(shortValue(text));
    throw YamlTypeError(description);
}

YamlDocument YamlDocument::parse(const QString& text) {
    auto data = std::make_shared<YamlDocumentData>();
    const QByteArray utf8 = withReadableDirectives(text).toUtf8();

    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser))
        throw std::bad_alloc();
    const auto deleteParser = qScopeGuard([&parser] { yaml_parser_delete(&parser); });
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(utf8.constData()),
                                 size_t(utf8.size()));

    TreeBuilder builder(text, *data);
    for (;;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event))
            builder.throwParserError(parser, utf8);
        const auto deleteEvent = qScopeGuard([&event] { yaml_event_delete(&event); });
        if (event.type == YAML_STREAM_END_EVENT)
            break;
        builder.add(event);
    }
    return YamlDocument(std::move(data));
}

std::optional<YamlNode> YamlDocument::root() const {
    if (_data->root < 0)
        return std::nullopt;
    return YamlNode(_data, _data->root);
}

} // namespace tessavo
