#include "invoices/InvoiceFields.h"

#include "invoices/Money.h"

#include <QRegularExpression>

namespace tessavo {

namespace {

using Field = InvoiceFields::Field;

constexpr std::array<Field, InvoiceFields::fieldCount> allFields = {
    Field::Kind,       Field::Code,        Field::Number, Field::Date, Field::BuyerName, Field::BuyerTaxId,
    Field::SellerName, Field::SellerTaxId, Field::Amount, Field::Tax,  Field::Total,
};

std::optional<qint64>* money(InvoiceFields& fields, Field field) {
    switch (field) {
    case Field::Amount:
        return &fields.amountFen;
    case Field::Tax:
        return &fields.taxFen;
    case Field::Total:
        return &fields.totalFen;
    default:
        return nullptr;
    }
}

QString* words(InvoiceFields& fields, Field field) {
    switch (field) {
    case Field::Code:
        return &fields.code;
    case Field::Number:
        return &fields.number;
    case Field::BuyerName:
        return &fields.buyerName;
    case Field::BuyerTaxId:
        return &fields.buyerTaxId;
    case Field::SellerName:
        return &fields.sellerName;
    case Field::SellerTaxId:
        return &fields.sellerTaxId;
    default:
        return nullptr;
    }
}

// A field's value copied from one reading into another, with its source.
void take(InvoiceFields& into, const InvoiceFields& from, Field field) {
    InvoiceFields& source = const_cast<InvoiceFields&>(from);
    if (QString* value = words(into, field))
        *value = *words(source, field);
    else if (std::optional<qint64>* amount = money(into, field))
        *amount = *money(source, field);
    else if (field == Field::Date)
        into.date = from.date;
    else if (field == Field::Kind)
        into.kind = from.kind;
    into.setSource(field, from.source(field));
}

QString shown(const InvoiceFields& fields, Field field) {
    std::optional<qint64> amount;
    switch (field) {
    case Field::Amount:
        amount = fields.amountFen;
        break;
    case Field::Tax:
        amount = fields.taxFen;
        break;
    case Field::Total:
        amount = fields.totalFen;
        break;
    default:
        return fields.text(field);
    }
    return amount ? Money::display(*amount) : QString();
}

} // namespace

bool InvoiceFields::has(Field field) const {
    switch (field) {
    case Field::Kind:
        return kind != InvoiceKind::Unknown;
    case Field::Date:
        return date.isValid();
    case Field::Amount:
        return amountFen.has_value();
    case Field::Tax:
        return taxFen.has_value();
    case Field::Total:
        return totalFen.has_value();
    default:
        return !words(const_cast<InvoiceFields&>(*this), field)->isEmpty();
    }
}

bool InvoiceFields::isEmpty() const {
    for (const Field field : allFields) {
        if (has(field))
            return false;
    }
    return true;
}

QString InvoiceFields::text(Field field) const {
    auto& self = const_cast<InvoiceFields&>(*this);
    if (const QString* value = words(self, field))
        return *value;
    if (const std::optional<qint64>* amount = money(self, field))
        return *amount ? Money::plain(**amount) : QString();
    if (field == Field::Date)
        return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    return InvoiceKinds::words(kind);
}

bool InvoiceFields::correct(Field field, const QString& typed) {
    const QString value = typed.trimmed();
    if (std::optional<qint64>* amount = money(*this, field)) {
        if (value.isEmpty()) {
            amount->reset();
        } else {
            const std::optional<qint64> fen = Money::parseYuan(value);
            if (!fen)
                return false;
            *amount = fen;
        }
    } else if (field == Field::Date) {
        const QDate typedDate = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
        if (!value.isEmpty() && !typedDate.isValid())
            return false;
        date = typedDate;
    } else if (field == Field::Kind) {
        InvoiceKind typedKind = InvoiceKind::Unknown;
        for (int k = 0; k <= static_cast<int>(InvoiceKind::Other); ++k) {
            if (!value.isEmpty() && InvoiceKinds::words(static_cast<InvoiceKind>(k)) == value)
                typedKind = static_cast<InvoiceKind>(k);
        }
        if (!value.isEmpty() && typedKind == InvoiceKind::Unknown)
            return false;
        kind = typedKind;
    } else {
        static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
        if ((field == Field::Code || field == Field::Number) && !digits.match(value).hasMatch())
            return false;
        *words(*this, field) = value;
    }
    setSource(field, FieldSource::Hand);
    disagreements.removeIf([field](const Disagreement& d) { return d.field == field; });
    return true;
}

QString InvoiceFields::identityKey() const {
    if (number.size() == 20)
        return number;
    if (number.size() == 8 && (code.size() == 10 || code.size() == 12))
        return code + QLatin1Char(':') + number;
    return {};
}

QString InvoiceFields::disagreementText() const {
    if (disagreements.isEmpty())
        return {};
    QStringList parts;
    for (const Disagreement& d : disagreements) {
        parts.append(
            label(d.field) + QStringLiteral(" 二维码 ") + d.qrValue + QStringLiteral("，文字 ") +
            d.textValue +
            (d.kept == FieldSource::Qr ? QStringLiteral("（采用二维码）") : QStringLiteral("（采用文字）")));
    }
    return QStringLiteral("二维码与文字不一致：") + parts.join(QStringLiteral("；"));
}

QString InvoiceFields::label(Field field) {
    switch (field) {
    case Field::Kind:
        return QStringLiteral("类型");
    case Field::Code:
        return QStringLiteral("发票代码");
    case Field::Number:
        return QStringLiteral("发票号码");
    case Field::Date:
        return QStringLiteral("开票日期");
    case Field::BuyerName:
        return QStringLiteral("购买方");
    case Field::BuyerTaxId:
        return QStringLiteral("购买方纳税人识别号");
    case Field::SellerName:
        return QStringLiteral("销售方");
    case Field::SellerTaxId:
        return QStringLiteral("销售方纳税人识别号");
    case Field::Amount:
        return QStringLiteral("金额");
    case Field::Tax:
        return QStringLiteral("税额");
    case Field::Total:
        return QStringLiteral("价税合计");
    }
    return {};
}

InvoiceFields InvoiceFields::reconcile(const InvoiceFields& fromText, const InvoiceFields& fromQr) {
    InvoiceFields fields;
    for (const Field field : allFields) {
        if (field == Field::Kind)
            continue;
        const bool inText = fromText.has(field);
        const bool inQr = fromQr.has(field);
        const bool qrWins = field == Field::Number || field == Field::Code || field == Field::Date;
        if (inText && inQr) {
            const InvoiceFields& winner = qrWins ? fromQr : fromText;
            take(fields, winner, field);
            const QString qrValue = shown(fromQr, field);
            const QString textValue = shown(fromText, field);
            if (qrValue != textValue)
                fields.disagreements.append(
                    {field, qrValue, textValue, qrWins ? FieldSource::Qr : FieldSource::Text});
        } else if (inText) {
            take(fields, fromText, field);
        } else if (inQr) {
            take(fields, fromQr, field);
        }
    }
    fields.kind = InvoiceKinds::reconcile(fromQr.kind, fromText.kind);
    if (fields.kind != InvoiceKind::Unknown)
        fields.setSource(Field::Kind, fields.kind == fromText.kind ? FieldSource::Text : FieldSource::Qr);
    return fields;
}

} // namespace tessavo
