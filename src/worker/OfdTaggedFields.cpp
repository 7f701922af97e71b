/*
 * Turns the raw strings of an OFD's invoice tags into typed invoice fields, and lays those over
 * the fields read from the page's text. In read() each string goes through normalized() and then a
 * strict parser of its own kind, which gives an empty value for a wrong form. Only a value that is
 * left gets a source, and over() goes by has() to decide which fields replace the text's.
 */
#include "OfdTaggedFields.h"

#include "invoices/Money.h"
#include "ofd/OfdInvoiceFields.h"

#include <QRegularExpression>

namespace tessavo {

namespace {

using Field = InvoiceFields::Field;

// Issuers write full-width digits and colons as often as ASCII ones.
QString normalized(const QString& value) {
    // NFKC turns "２０２４：" into "2024:"; simplified() then trims the ends and leaves single spaces
    // inside, which is why the patterns below allow for one space at most.
    return value.normalized(QString::NormalizationForm_KC).simplified();
}

// Both bounds are inclusive, and the normalized form is returned. A space between the digits fails
// the match; it is not removed as in money().
QString digits(const QString& value, int least, int most) {
    const QString v = normalized(value);
    static const QRegularExpression allDigits(QStringLiteral("^[0-9]+$"));
    return allDigits.match(v).hasMatch() && v.size() >= least && v.size() <= most ? v : QString();
}

QDate date(const QString& value) {
    const QString v = normalized(value);
    // A space, a T or the end must follow the eighth digit: "20240131 1200" gives 31 January 2024,
    // but "202401311200" is no date.
    static const QRegularExpression compact(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})(?:[ T]|$)"));
    static const QRegularExpression separated(
        QStringLiteral("^([0-9]{4}) ?[年/.-] ?([0-9]{1,2}) ?[月/.-] ?([0-9]{1,2})(?:日|[ T]|$)"));
    QRegularExpressionMatch m = compact.match(v);
    if (!m.hasMatch())
        m = separated.match(v);
    if (!m.hasMatch())
        return {};
    // The patterns bound only the count of digits, so "2024-02-30" gets this far and becomes an
    // invalid QDate, which read() leaves without a source.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

std::optional<qint64> money(const QString& value) {
    QString v = normalized(value);
    v.remove(QLatin1Char(' '));
    // NFKC has already made the full-width yen sign U+FFE5 into U+00A5, so one test covers both.
    if (v.startsWith(QChar(0x00A5)))
        v.remove(0, 1);
    return v.isEmpty() ? std::nullopt : Money::parseYuan(v);
}

// A name tag that points at the whole text object may carry the page's label with it.
QString name(const QString& value) {
    QString v = normalized(value);
    // The colon is required: "名 称：甲公司" becomes "甲公司", while a name that merely begins with these
    // characters is kept whole.
    static const QRegularExpression label(QStringLiteral("^名 ?称 ?:"));
    return v.remove(label).trimmed();
}

} // namespace

InvoiceFields OfdTaggedFields::read(const ofd::OfdInvoiceFields& tags) {
    InvoiceFields fields;
    const auto set = [&](Field field, bool present) {
        if (present)
            fields.setSource(field, FieldSource::Text);
    };
    fields.number = digits(tags.number, 8, 20);
    set(Field::Number, !fields.number.isEmpty());
    fields.code = digits(tags.code, 10, 12);
    set(Field::Code, !fields.code.isEmpty());
    fields.date = date(tags.date);
    set(Field::Date, fields.date.isValid());
    fields.sellerName = name(tags.seller);
    set(Field::SellerName, !fields.sellerName.isEmpty());
    fields.buyerName = name(tags.buyer);
    set(Field::BuyerName, !fields.buyerName.isEmpty());
    // The three amounts get their sources only after the sum check below, which may still empty
    // two of them.
    fields.amountFen = money(tags.amount);
    fields.taxFen = money(tags.tax);
    fields.totalFen = money(tags.total);
    // As on the page: amount and tax that do not add up to the total are not both right.
    if (fields.amountFen && fields.taxFen && fields.totalFen &&
        *fields.amountFen + *fields.taxFen != *fields.totalFen) {
        // With 10000 + 600 fen against a total of 10700, only the total stays. This must come
        // before the set() calls, which would otherwise mark the dropped values as present. If one
        // of the three is missing, the others stand unchecked.
        fields.amountFen.reset();
        fields.taxFen.reset();
    }
    set(Field::Amount, fields.amountFen.has_value());
    set(Field::Tax, fields.taxFen.has_value());
    set(Field::Total, fields.totalFen.has_value());
    return fields;
}

InvoiceFields OfdTaggedFields::over(InvoiceFields fromText, const InvoiceFields& tagged) {
    // `member` is a pointer to member, so one lambda serves strings, dates and amounts. The
    // compiler cannot tell whether a Field and its member belong together, so each pair below must
    // be kept right by hand.
    const auto take = [&](Field field, auto member) {
        if (tagged.has(field)) {
            fromText.*member = tagged.*member;
            fromText.setSource(field, tagged.source(field));
        }
    };
    take(Field::Code, &InvoiceFields::code);
    take(Field::Number, &InvoiceFields::number);
    take(Field::Date, &InvoiceFields::date);
    take(Field::BuyerName, &InvoiceFields::buyerName);
    take(Field::BuyerTaxId, &InvoiceFields::buyerTaxId);
    take(Field::SellerName, &InvoiceFields::sellerName);
    take(Field::SellerTaxId, &InvoiceFields::sellerTaxId);
    take(Field::Amount, &InvoiceFields::amountFen);
    take(Field::Tax, &InvoiceFields::taxFen);
    take(Field::Total, &InvoiceFields::totalFen);
    return fromText;
}

} // namespace tessavo
