/*
 * Turns InvoiceFields into two forms and back: JSON, which goes through text() and correct(), and
 * a binary stream, which carries the members directly. A field's enum value is its index in both
 * `keys` and `sources`, so these arrays and InvoiceFields::Field have to keep one order. The JSON
 * reader drops a bad value and goes on with the next, while read() gives up at the first one out
 * of range, because nothing in the stream marks where a member starts.
 */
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

// Stored in the JSON like the keys, so these words have to stay as they are. None gives an empty
// string, which sourceOf() turns back into None.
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

// A field goes into both objects or neither, under the same key: a total of 31800 fen read off the
// text becomes "total": "318.00" in values and "total": "text" in sources.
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

// Goes through the known fields, not the keys found, so an unknown key in the object is ignored.
// correct() marks what it accepts as Hand, so the stored source has to be set after it; otherwise
// a value read back would pass for a user's correction.
InvoiceFields InvoiceFieldsCodec::fromJson(const QJsonObject& object) {
    InvoiceFields fields;
    const QJsonObject values = object.value(QStringLiteral("values")).toObject();
    const QJsonObject sources = object.value(QStringLiteral("sources")).toObject();
    for (int f = 0; f < InvoiceFields::fieldCount; ++f) {
        const auto field = static_cast<Field>(f);
        const QJsonValue value = values.value(QLatin1String(keys[f]));
        const FieldSource source = sourceOf(sources.value(QLatin1String(keys[f])).toString());
        // A missing key gives an undefined value, which is not a string, so it is skipped here
        // like a number or a null.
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
        // A bad entry is dropped without losing the others. `kept` must name a source, or the
        // entry could not say which value was used.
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

namespace {

// One byte tells which of the members that are usually empty follow, so that fields with nothing read
// take a handful of bytes.
enum Present : quint8 {
    hasCode = 1 << 0,
    hasNumber = 1 << 1,
    hasDate = 1 << 2,
    hasBuyer = 1 << 3,
    hasSeller = 1 << 4,
    hasMoney = 1 << 5,
    hasDisagreements = 1 << 6,
};

// The value is written even when unknown, as 0, so an amount has the same size either way; the
// flag tells a known 0 from no amount.
void writeMoney(QDataStream& out, const std::optional<qint64>& fen) {
    out << bool(fen) << fen.value_or(0);
}

void readMoney(QDataStream& in, std::optional<qint64>& fen) {
    bool known = false;
    qint64 value = 0;
    in >> known >> value;
    fen = known ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// The order here is the format: read() has to take the same members in the same order under the
// same bits. With just a number and a total, present is 2 + 32 = 34, and the kind, the eleven
// sources, the number and three amounts follow.
void InvoiceFieldsCodec::write(QDataStream& out, const InvoiceFields& fields) {
    // A string that is empty and a null one compare equal: either is written as none.
    quint8 present = 0;
    present |= fields.code.isEmpty() ? 0 : hasCode;
    present |= fields.number.isEmpty() ? 0 : hasNumber;
    present |= fields.date.isNull() ? 0 : hasDate;
    present |= fields.buyerName.isEmpty() && fields.buyerTaxId.isEmpty() ? 0 : hasBuyer;
    present |= fields.sellerName.isEmpty() && fields.sellerTaxId.isEmpty() ? 0 : hasSeller;
    present |= fields.amountFen || fields.taxFen || fields.totalFen ? hasMoney : 0;
    present |= fields.disagreements.isEmpty() ? 0 : hasDisagreements;
    out << present << quint8(fields.kind);
    // Written whatever the bits say: a field cleared by hand has no value, and its source is what
    // records the clearing.
    for (const FieldSource source : fields.sources)
        out << quint8(source);
    if (present & hasCode)
        out << fields.code;
    if (present & hasNumber)
        out << fields.number;
    if (present & hasDate)
        out << fields.date;
    if (present & hasBuyer)
        out << fields.buyerName << fields.buyerTaxId;
    if (present & hasSeller)
        out << fields.sellerName << fields.sellerTaxId;
    if (present & hasMoney) {
        writeMoney(out, fields.amountFen);
        writeMoney(out, fields.taxFen);
        writeMoney(out, fields.totalFen);
    }
    if (present & hasDisagreements) {
        out << quint32(fields.disagreements.size());
        for (const InvoiceFields::Disagreement& d : fields.disagreements)
            out << quint8(d.field) << d.qrValue << d.textValue << quint8(d.kept);
    }
}

// Members whose bit is unset are not touched and disagreements are appended, so `fields` has to
// come in default-constructed to end up equal to what was written.
bool InvoiceFieldsCodec::read(QDataStream& in, InvoiceFields& fields) {
    constexpr quint8 lastSource = quint8(FieldSource::Hand);
    quint8 present = 0;
    quint8 kind = 0;
    in >> present >> kind;
    // Other has to remain the last kind, or this bound must move with it. A stream that has ended
    // gives 0, which passes here; the status check at the end catches it.
    if (kind > quint8(InvoiceKind::Other))
        return false;
    fields.kind = InvoiceKind(kind);
    for (FieldSource& source : fields.sources) {
        quint8 value = 0;
        in >> value;
        if (value > lastSource)
            return false;
        source = FieldSource(value);
    }
    if (present & hasCode)
        in >> fields.code;
    if (present & hasNumber)
        in >> fields.number;
    if (present & hasDate)
        in >> fields.date;
    if (present & hasBuyer)
        in >> fields.buyerName >> fields.buyerTaxId;
    if (present & hasSeller)
        in >> fields.sellerName >> fields.sellerTaxId;
    if (present & hasMoney) {
        readMoney(in, fields.amountFen);
        readMoney(in, fields.taxFen);
        readMoney(in, fields.totalFen);
    }
    if (present & hasDisagreements) {
        quint32 count = 0;
        in >> count;
        // The status is tested on each turn so that a damaged count cannot keep the loop running
        // once the stream has run out.
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            quint8 field = 0;
            quint8 kept = 0;
            InvoiceFields::Disagreement d;
            in >> field >> d.qrValue >> d.textValue >> kept;
            if (field >= InvoiceFields::fieldCount || kept > lastSource)
                return false;
            d.field = InvoiceFields::Field(field);
            d.kept = FieldSource(kept);
            fields.disagreements.append(d);
        }
    }
    return in.status() == QDataStream::Ok;
}

} // namespace tessavo
