#include "invoices/InvoiceNumber.h"

#include <QRegularExpression>

namespace tessavo {

namespace {

// A label, spaced or not, that is not a citation of another invoice, then what may separate it from its
// digits (NFKC has made full-width colons and spaces plain), then exactly `digits`.
QRegularExpression labelled(const QString& label, const QString& digits) {
    QString spaced;
    for (const QChar c : label)
        spaced += (spaced.isEmpty() ? QString() : QStringLiteral("\\s*")) + c;
    return QRegularExpression(QStringLiteral("(?<!原|正数|蓝字)") + spaced + QStringLiteral("[\\s:]*(") +
                              digits + QStringLiteral(")(?![0-9])"));
}

QString firstMatch(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).captured(1);
}

} // namespace

QString InvoiceNumber::find(const QString& firstPageText) {
    const QRegularExpression digitalNumber =
        labelled(QStringLiteral("发票号码"), QStringLiteral("[0-9]{20}"));
    const QRegularExpression classicNumber = labelled(QStringLiteral("发票号码"), QStringLiteral("[0-9]{8}"));
    const QRegularExpression classicCode =
        labelled(QStringLiteral("发票代码"), QStringLiteral("[0-9]{12}|[0-9]{10}"));

    // Full-width digits, colons and spaces become their plain forms; Chinese characters stay as they are.
    const QString text = firstPageText.normalized(QString::NormalizationForm_KC);
    const QString digital = firstMatch(digitalNumber, text);
    if (!digital.isEmpty())
        return digital;
    const QString code = firstMatch(classicCode, text);
    const QString number = firstMatch(classicNumber, text);
    if (code.isEmpty() || number.isEmpty())
        return {};
    return code + QLatin1Char(':') + number;
}

} // namespace tessavo
