#include "invoices/InvoiceFieldsCodec.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

namespace tessavo {

namespace {

using Field = InvoiceFields::Field;

// Stored names: never change one, old databases hold them.
constexpr std::array<const char*, InvoiceFields::fieldCount> keys = {
    "kind",       "code",        "number", "date", "buyerName", "buyerTaxId",
    "sellerName", "sellerTaxId", "amount", "tax",  "total",
};

QString sourceName(FieldSource source) {
    switch (source) {
    case FieldSource::Text:
        return QStringLiteral("text");
    case FieldSource::Qr:
        return QStringLiteral("qr");
    case FieldSource::Hand:
        return QStringLiteral("hand");
    case FieldSource::None:
        break;
    }
    return {};
}

FieldSource sourceOf(const QString& name) {
    if (name == QLatin1String("text"))
        return FieldSource::Text;
    if (name == QLatin1String("qr"))
        return FieldSource::Qr;
    if (name == QLatin1String("hand"))
        return FieldSource::Hand;
    return FieldSource::None;
}

int fieldOf(const QString& key) {
    for (int f = 0; f < InvoiceFields::fieldCount; ++f) {
        if (key == QLatin1String(keys[f]))
            return f;
    }
    return -1;
}

} // namespace

QJsonObject InvoiceFieldsCodec::toJson(const InvoiceFields& fields) {
    QJsonObject values;
    QJsonObject sources;
    for (int f = 0; f < InvoiceFields::fieldCount; ++f) {
        const auto field = static_cast<Field>(f);
        // A field cleared by hand is written, empty, so that it stays cleared.
        if (!fields.has(field) && fields.source(field) != FieldSource::Hand)
            continue;
        values.insert(QLatin1String(keys[f]), fields.text(field));
        sources.insert(QLatin1String(keys[f]), sourceName(fields.source(field)));
    }
    QJsonArray disagreements;
    for (const InvoiceFields::Disagreement& d : fields.disagreements) {
        disagreements.append(
            QJsonObject{{QStringLiteral("field"), QLatin1String(keys[static_cast<int>(d.field)])},
                        {QStringLiteral("qr"), d.qrValue},
                        {QStringLiteral("text"), d.textValue},
                        {QStringLiteral("kept"), sourceName(d.kept)}});
    }
    QJsonObject object{{QStringLiteral("values"), values}, {QStringLiteral("sources"), sources}};
    if (!disagreements.isEmpty())
        object.insert(QStringLiteral("disagreements"), disagreements);
    return object;
}

InvoiceFields InvoiceFieldsCodec::fromJson(const QJsonObject& object) {
    InvoiceFields fields;
    const QJsonObject values = object.value(QStringLiteral("values")).toObject();
    const QJsonObject sources = object.value(QStringLiteral("sources")).toObject();
    for (int f = 0; f < InvoiceFields::fieldCount; ++f) {
        const auto field = static_cast<Field>(f);
        const QJsonValue value = values.value(QLatin1String(keys[f]));
        const FieldSource source = sourceOf(sources.value(QLatin1String(keys[f])).toString());
        if (!value.isString() || source == FieldSource::None)
            continue;
        const QString text = value.toString();
        if (text.isEmpty()) {
            // Only a field cleared by hand is written empty; it stays cleared.
            if (source == FieldSource::Hand)
                fields.correct(field, QString());
            continue;
        }
        // correct() checks the form as it does for what a user types.
        if (fields.correct(field, text))
            fields.setSource(field, source);
    }
    for (const QJsonValue& entry : object.value(QStringLiteral("disagreements")).toArray()) {
        const QJsonObject d = entry.toObject();
        const int field = fieldOf(d.value(QStringLiteral("field")).toString());
        const FieldSource kept = sourceOf(d.value(QStringLiteral("kept")).toString());
        if (field < 0 || kept == FieldSource::None)
            continue;
        fields.disagreements.append({static_cast<Field>(field), d.value(QStringLiteral("qr")).toString(),
                                     d.value(QStringLiteral("text")).toString(), kept});
    }
    return fields;
}

QByteArray InvoiceFieldsCodec::toBytes(const InvoiceFields& fields) {
    return QJsonDocument(toJson(fields)).toJson(QJsonDocument::Compact);
}

InvoiceFields InvoiceFieldsCodec::fromBytes(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? fromJson(document.object()) : InvoiceFields();
}

} // namespace tessavo
