#include "invoices/InvoiceNumber.h"

#include "invoices/InvoiceLabels.h"

#include <QRegularExpression>
#include <QSet>

namespace tessavo {

namespace {

// A label, spaced or not, that is not a citation of another invoice, then what may separate it from its
// digits (NFKC has made full-width colons and spaces plain), then exactly `digits`.
QRegularExpression labelled(const QString& label, const QString& digits) {
    return QRegularExpression(QStringLiteral("(?<!原|正数|蓝字)") + InvoiceLabels::spacedPattern(label) +
                              QStringLiteral("[\\s:]*(") + digits + QStringLiteral(")(?![0-9])"));
}

QString firstMatch(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).captured(1);
}

// The one run of 20 digits that stands alone, with nothing citing it; empty when there are none or
// several.
QString loneDigitalNumber(const QString& text) {
    static const QRegularExpression run(QStringLiteral("(?<![0-9A-Za-z])[0-9]{20}(?![0-9A-Za-z])"));
    // Labels whose 20 digits are not this invoice's number, close before them.
    static const QRegularExpression citing(
        QStringLiteral("(?:原|正数|蓝字|红字)\\s*发\\s*票\\s*号\\s*码|编\\s*号|校\\s*验\\s*码|识\\s*别\\s*号|"
                       "信\\s*用\\s*代\\s*码|订\\s*单\\s*号|账\\s*号|流\\s*水\\s*号"));
    QSet<QString> found;
    QRegularExpressionMatchIterator runs = run.globalMatch(text);
    while (runs.hasNext()) {
        const QRegularExpressionMatch match = runs.next();
        // Only what stands on the same line, up to a colon and spaces, can cite it.
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), match.capturedStart()) + 1;
        const QString before = text.mid(lineStart, match.capturedStart() - lineStart);
        static const QRegularExpression labelEnd(QStringLiteral("(?:") + citing.pattern() +
                                                 QStringLiteral(")[\\s:]*$"));
        if (labelEnd.match(before).hasMatch())
            continue;
        found.insert(match.captured());
    }
    return found.size() == 1 ? *found.begin() : QString();
}

} // namespace

InvoiceNumber::Parts InvoiceNumber::read(const QString& firstPageText) {
    static const QRegularExpression digitalNumber =
        labelled(QStringLiteral("发票号码"), QStringLiteral("[0-9]{20}"));
    static const QRegularExpression classicNumber =
        labelled(QStringLiteral("发票号码"), QStringLiteral("[0-9]{8}"));
    static const QRegularExpression classicCode =
        labelled(QStringLiteral("发票代码"), QStringLiteral("[0-9]{12}|[0-9]{10}"));
    static const QRegularExpression anyNumberLabel = labelled(QStringLiteral("发票号码"), QString());

    const QString text = InvoiceLabels::normalized(firstPageText);
    const QString digital = firstMatch(digitalNumber, text);
    if (!digital.isEmpty())
        return {{}, digital};
    const QString code = firstMatch(classicCode, text);
    const QString number = firstMatch(classicNumber, text);
    if (!number.isEmpty())
        return {code, number};
    // Only a digital invoice has a number of 20 digits; a classic one has a code and a check code of 20
    // digits, which must never pass for its number.
    static const QRegularExpression classicLabel(InvoiceLabels::spacedPattern(QStringLiteral("发票代码")) +
                                                 QLatin1Char('|') +
                                                 InvoiceLabels::spacedPattern(QStringLiteral("校验码")));
    if (anyNumberLabel.match(text).hasMatch() && !classicLabel.match(text).hasMatch())
        return {{}, loneDigitalNumber(text)};
    return {code, {}};
}

QString InvoiceNumber::find(const QString& firstPageText) {
    const Parts parts = read(firstPageText);
    if (parts.number.size() == 20)
        return parts.number;
    if (parts.code.isEmpty() || parts.number.isEmpty())
        return {};
    return parts.code + QLatin1Char(':') + parts.number;
}

} // namespace tessavo
