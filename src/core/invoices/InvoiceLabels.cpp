/*
 * Builds patterns that find a label even when its characters are spaced apart, and normalises the
 * text they search.
 */
#include "invoices/InvoiceLabels.h"

namespace tessavo {

QString InvoiceLabels::spacedPattern(const QString& label) {
    QString pattern;
    for (const QChar c : label) {
        if (!pattern.isEmpty())
            pattern += QStringLiteral("\\s*");
        // Escaping keeps a label's brackets literal; unescaped, they would form a group.
        pattern += QRegularExpression::escape(QString(c));
    }
    return pattern;
}

QRegularExpression InvoiceLabels::spaced(const QString& label) {
    return QRegularExpression(spacedPattern(label));
}

QString InvoiceLabels::normalized(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC);
}

} // namespace tessavo
