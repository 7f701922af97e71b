#include "export/CsvWriter.h"

#include <QRegularExpression>

namespace tessavo {

namespace {

// Line breaks and tabs are text a quoted field may hold; the other controls only steer terminals.
bool isControl(char16_t c) {
    if (c == u'\t' || c == u'\r' || c == u'\n')
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString escapeControls(const QString& value) {
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (isControl(c.unicode()))
            escaped += QStringLiteral("\\x") +
                       QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

bool looksLikeFormula(const QString& value) {
    static const QRegularExpression plainNumber(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
    if (value.isEmpty())
        return false;
    switch (value.front().unicode()) {
    case u'=':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    case u'+':
    case u'-':
        return !plainNumber.match(value).hasMatch();
    default:
        return false;
    }
}

} // namespace

QString CsvWriter::field(const QString& value) {
    QString safe = looksLikeFormula(value) ? QLatin1Char('\'') + value : value;
    safe = escapeControls(safe);
    if (!safe.contains(QLatin1Char(',')) && !safe.contains(QLatin1Char('"')) &&
        !safe.contains(QLatin1Char('\n')) && !safe.contains(QLatin1Char('\r')))
        return safe;
    safe.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + safe + QLatin1Char('"');
}

QString CsvWriter::textField(const QString& value) {
    static const QRegularExpression numberLike(QStringLiteral("^[0-9][0-9A-Za-z]*$"));
    if (!numberLike.match(value).hasMatch())
        return field(value);
    // ="…" quoted as RFC 4180 has it: the field holds quotes.
    return QStringLiteral("\"=\"\"") + value + QStringLiteral("\"\"\"");
}

QString CsvWriter::line(const QStringList& fields, const QList<int>& textColumns) {
    QStringList written;
    written.reserve(fields.size());
    for (qsizetype column = 0; column < fields.size(); ++column)
        written.append(textColumns.contains(int(column)) ? textField(fields[column]) : field(fields[column]));
    return written.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QByteArray CsvWriter::document(const QList<QStringList>& rows, const QList<int>& textColumns) {
    QString text;
    for (const QStringList& row : rows)
        text += line(row, textColumns);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace tessavo
