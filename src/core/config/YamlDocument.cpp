#include "config/YamlDocument.h"

#include "config/YamlErrors.h"

#include <libfyaml.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <new>

namespace tessavo {

struct YamlDocumentData {
    QByteArray utf8; // the parser reads from this buffer; it must outlive the parser
    fy_parser* parser = nullptr;
    fy_document* document = nullptr;

    YamlDocumentData() = default;
    YamlDocumentData(const YamlDocumentData&) = delete;
    YamlDocumentData& operator=(const YamlDocumentData&) = delete;
    ~YamlDocumentData() {
        if (document)
            fy_parse_document_destroy(parser, document);
        if (parser)
            fy_parser_destroy(parser);
    }
};

namespace {

constexpr qsizetype excerptWidth = 72;

// Two lines: the faulty source line (cut to a window around the column on a long line) and a marker
// line under the span.
QString excerpt(const QByteArray& utf8, int line, int column, int spanLength) {
    qsizetype start = 0;
    for (int l = 1; l < line && start >= 0; ++l) {
        start = utf8.indexOf('\n', start);
        if (start >= 0)
            ++start;
    }
    if (start < 0 || start > utf8.size())
        return {};
    qsizetype end = utf8.indexOf('\n', start);
    if (end < 0)
        end = utf8.size();
    QString source = QString::fromUtf8(utf8.constData() + start, end - start);
    if (source.endsWith(QLatin1Char('\r')))
        source.chop(1);

    qsizetype col = std::clamp<qsizetype>(column - 1, 0, source.size());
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
    const qsizetype span = std::clamp<qsizetype>(spanLength, 1, std::max<qsizetype>(1, source.size() - col));
    // Tabs keep their place in the marker line so that the caret lines up.
    QString pad = source.left(col);
    for (QChar& c : pad)
        if (c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    const QString number = QString::number(line);
    const QString gutter(number.size(), QLatin1Char(' '));
    return number + QStringLiteral(" | ") + source + QLatin1Char('\n') + gutter + QStringLiteral(" | ") +
           pad + QString(span, QLatin1Char('^'));
}

[[noreturn]] void throwSyntaxError(const YamlDocumentData& data, int line0, int column0, int span,
                                   const QString& message) {
    const int line = line0 + 1;
    const int column = column0 + 1;
    throw YamlSyntaxError(line, column, message, excerpt(data.utf8, line, column, span));
}

// Raises the first error that the parser collected, if any.
void throwCollectedError(const YamlDocumentData& data) {
    fy_diag* diag = fy_parser_get_diag(data.parser);
    void* iter = nullptr;
    while (fy_diag_error* error = fy_diag_errors_iterate(diag, &iter)) {
        if (error->type < FYET_ERROR)
            continue;
        // The token, when there is one, marks the faulty text; the error's own place is where the
        // parser stood, which may be well past it (the end of the text for a duplicate key).
        int line = error->line;
        int column = error->column;
        int span = 1;
        if (error->fyt) {
            const fy_mark* s = fy_token_start_mark(error->fyt);
            const fy_mark* e = fy_token_end_mark(error->fyt);
            if (s) {
                line = s->line;
                column = s->column;
            }
            if (s && e && s->line == e->line && e->column > s->column)
                span = e->column - s->column;
        }
        throwSyntaxError(data, line, column, span,
                         QString::fromUtf8(error->msg ? error->msg : "invalid YAML"));
    }
}

fy_node* resolved(fy_node* node) {
    if (node && fy_node_is_alias(node))
        return fy_node_resolve_alias(node);
    return node;
}

QString scalarText(fy_node* node) {
    size_t len = 0;
    const char* text = fy_node_get_scalar(node, &len);
    return text ? QString::fromUtf8(text, qsizetype(len)) : QString();
}

QString explicitTag(fy_node* node) {
    size_t len = 0;
    const char* tag = fy_node_get_tag(node, &len);
    return tag ? QString::fromUtf8(tag, qsizetype(len)) : QString();
}

bool isIntTag(const QString& tag) {
    return tag == QLatin1String("!!int") || tag == QLatin1String("tag:yaml.org,2002:int");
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
        if (__builtin_mul_overflow(value, quint64(base), &value) ||
            __builtin_add_overflow(value, quint64(d), &value))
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

QString shortValue(const QString& s) {
    constexpr qsizetype limit = 40;
    return s.size() > limit ? s.left(limit) + QStringLiteral("...") : s;
}

} // namespace

YamlNode::YamlNode(std::shared_ptr<const YamlDocumentData> document, fy_node* node)
    : _document(std::move(document))
    , _node(resolved(node)) {}

bool YamlNode::isMapping() const {
    return _node && fy_node_get_type(_node) == FYNT_MAPPING;
}

std::optional<YamlNode> YamlNode::value(QStringView key) const {
    if (!isMapping())
        return std::nullopt;
    void* iter = nullptr;
    while (fy_node_pair* pair = fy_node_mapping_iterate(_node, &iter)) {
        fy_node* k = resolved(fy_node_pair_key(pair));
        if (k && fy_node_get_type(k) == FYNT_SCALAR && scalarText(k) == key)
            return YamlNode(_document, fy_node_pair_value(pair));
    }
    return std::nullopt;
}

QString YamlNode::coreType() const {
    if (!_node)
        return QStringLiteral("null");
    switch (fy_node_get_type(_node)) {
    case FYNT_MAPPING:
        return QStringLiteral("map");
    case FYNT_SEQUENCE:
        return QStringLiteral("seq");
    case FYNT_SCALAR:
        break;
    }
    const QString tag = explicitTag(_node);
    if (isIntTag(tag))
        return QStringLiteral("int");
    if (!tag.isEmpty())
        return tag;
    if (fy_node_get_style(_node) != FYNS_PLAIN)
        return QStringLiteral("str");
    return plainScalarType(scalarText(_node));
}

qint64 YamlNode::toInt64() const {
    const QString type = coreType();
    const QString text = _node && fy_node_get_type(_node) == FYNT_SCALAR ? scalarText(_node) : QString();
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
    data->utf8 = text.toUtf8();

    fy_parse_cfg cfg{};
    cfg.flags = fy_parse_cfg_flags(FYPCF_QUIET | FYPCF_COLLECT_DIAG | FYPCF_DEFAULT_VERSION_1_2);
    data->parser = fy_parser_create(&cfg);
    if (!data->parser)
        throw std::bad_alloc();
    // Keep the errors for the error screen instead of printing them to stderr.
    fy_diag_set_collect_errors(fy_parser_get_diag(data->parser), true);
    if (fy_parser_set_string(data->parser, data->utf8.constData(), size_t(data->utf8.size())) != 0)
        throw std::bad_alloc();

    data->document = fy_parse_load_document(data->parser);
    throwCollectedError(*data);
    if (data->document) {
        // A second document in the same text is an error, not something to ignore.
        fy_event* next = fy_parser_parse(data->parser);
        throwCollectedError(*data);
        if (next && next->type == FYET_DOCUMENT_START) {
            const fy_mark* mark = fy_event_start_mark(next);
            const int line = mark ? mark->line : 0;
            const int column = mark ? mark->column : 0;
            fy_parser_event_free(data->parser, next);
            throwSyntaxError(*data, line, column, 1, QStringLiteral("only one document is allowed"));
        }
        if (next)
            fy_parser_event_free(data->parser, next);
    }
    return YamlDocument(std::move(data));
}

std::optional<YamlNode> YamlDocument::root() const {
    if (!_data->document)
        return std::nullopt;
    fy_node* root = fy_document_root(_data->document);
    if (!root)
        return std::nullopt;
    return YamlNode(_data, root);
}

} // namespace tessavo
