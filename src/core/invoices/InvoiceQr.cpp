/*
 * Turns the text of an invoice's QR code into fields. A payload that parses strictly as an http or
 * https URL is read from its query; otherwise one with at least five commas is split into parts,
 * and anything else gives empty fields. Both readers check the number first and give up when it
 * has neither form, so no other field comes back without it. The source is stamped last, in one
 * place, on whatever the chosen reader filled.
 */
#include "invoices/InvoiceQr.h"

#include "invoices/Money.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tessavo {

namespace {

using Field = InvoiceFields::Field;

// The whole value must match. anchoredPattern also groups the pattern, so both sides of
// "[0-9]{10}|[0-9]{12}" are anchored: 11 digits match neither.
bool matches(const QString& pattern, const QString& value) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(value).hasMatch();
}

bool isDigitalNumber(const QString& number) {
    return matches(QStringLiteral("[0-9]{20}"), number);
}

bool isClassicNumber(const QString& number) {
    return matches(QStringLiteral("[0-9]{8}"), number);
}

bool isClassicCode(const QString& code) {
    return matches(QStringLiteral("[0-9]{10}|[0-9]{12}"), code);
}

InvoiceFields commaSeparated(const QStringList& parts) {
    InvoiceFields fields;
    const QString number = parts.value(3).trimmed();
    const QString code = parts.value(2).trimmed();
    // 20 digits with a code beside them are not digital, and not classic either, so such a payload
    // gives nothing.
    const bool digital = isDigitalNumber(number) && code.isEmpty();
    const bool classic = isClassicNumber(number);
    if (!digital && !classic)
        return {};
    fields.number = number;
    if (classic && isClassicCode(code))
        fields.code = code;
    fields.kind = InvoiceKinds::fromQrCode(parts.value(1).trimmed());

    const std::optional<qint64> amount = Money::parseYuan(parts.value(4).trimmed());
    // A negative amount is a red-letter invoice's.
    if (amount) {
        if (digital)
            fields.totalFen = amount;
        else
            fields.amountFen = amount;
    }
    const QString date = parts.value(5).trimmed();
    // Eight digits need not be a date: "20240231" passes here, and fromString then gives an
    // invalid QDate.
    if (matches(QStringLiteral("[0-9]{8}"), date))
        fields.date = QDate::fromString(date, QStringLiteral("yyyyMMdd"));
    return fields;
}

InvoiceFields verificationUrl(const QUrl& url) {
    const QUrlQuery query(url);
    InvoiceFields fields;
    const QString number = query.queryItemValue(QStringLiteral("bill_num"));
    const QString code = query.queryItemValue(QStringLiteral("bill_code"));
    if (!isDigitalNumber(number) && !isClassicNumber(number))
        return {};
    fields.number = number;
    if (isClassicNumber(number) && isClassicCode(code))
        fields.code = code;
    const QString fen = query.queryItemValue(QStringLiteral("total_amount"));
    // This value is already in fen, so it bypasses Money::parseYuan; at most 15 digits always fit
    // a qint64.
    if (matches(QStringLiteral("-?[0-9]{1,15}"), fen))
        fields.totalFen = fen.toLongLong();
    return fields;
}

} // namespace

InvoiceFields InvoiceQr::read(const QString& payload) {
    const QString trimmed = payload.trimmed();
    InvoiceFields fields;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        fields = verificationUrl(url);
    else if (trimmed.count(QLatin1Char(',')) >= 5)
        fields = commaSeparated(trimmed.split(QLatin1Char(',')));
    for (int f = 0; f < InvoiceFields::fieldCount; ++f) {
        if (fields.has(static_cast<Field>(f)))
            fields.setSource(static_cast<Field>(f), FieldSource::Qr);
    }
    return fields;
}

} // namespace tessavo
