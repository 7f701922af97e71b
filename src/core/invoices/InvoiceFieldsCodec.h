#pragma once

#include "invoices/InvoiceFields.h"

#include <QByteArray>
#include <QDataStream>
#include <QJsonObject>

namespace tessavo {

// InvoiceFields as JSON, for the history's database and the workers' replies: each field as the text
// InvoiceFields::text gives (money as a decimal string, exact), with where it came from and the
// disagreements; a field cleared by hand as an empty value from the hand. Read back, a value of the wrong
// type or form leaves its field empty and unsourced: the bytes may come from a damaged database or a worker
// gone wrong.
class InvoiceFieldsCodec {
public:
    static QJsonObject toJson(const InvoiceFields& fields);
    static InvoiceFields fromJson(const QJsonObject& object);
    // Compact UTF-8 JSON; fromBytes of anything that is not a JSON object gives empty fields.
    static QByteArray toBytes(const InvoiceFields& fields);
    static InvoiceFields fromBytes(const QByteArray& bytes);

    // Every member as it is, in a few bytes where the empty fields take next to none: for fields a run
    // keeps in memory for each of thousands of files, never stored nor sent (a stream of another build
    // need not read). read() of what write() wrote gives fields equal to those written; false, leaving
    // `fields` unspecified, for a stream that ends early or holds values out of range.
    static void write(QDataStream& out, const InvoiceFields& fields);
    static bool read(QDataStream& in, InvoiceFields& fields);
};

} // namespace tessavo
