#pragma once

#include "invoices/ContentHash.h"
#include "invoices/InvoiceFields.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tessavo {

class PdfWorkerPool;

// What tells one invoice file from another: its content (ContentHash) and the invoice number on its
// first page (InvoiceFields::identityKey, from its QR or its text; empty when none was found), with
// the rest of the fields read there.
struct InvoiceIdentity {
    InvoiceIdentity() = default;
    // Not explicit: `{sha256, number}` names an identity wherever one is expected.
    InvoiceIdentity(QString sha256_, QString invoiceNumber_, InvoiceFields fields_ = {})
        : sha256(std::move(sha256_))
        , invoiceNumber(std::move(invoiceNumber_))
        , fields(std::move(fields_)) {}

    QString sha256;
    QString invoiceNumber;
    InvoiceFields fields;

    bool operator==(const InvoiceIdentity&) const = default;

    // The file's bytes hashed on a thread while a worker of `pool` reads page 1's text, both at once, so
    // that the calling (UI) thread never waits on the file. Never fails: a file that cannot be read (or
    // is not a regular file, or is larger than the pool's file-size limit, or `stop` was set) has no
    // hash, and one that is not a readable PDF, or shows no number, has no number. `path` is copied
    // before the first suspension; `pool` must outlive the task.
    // The key of a page's invoice: that of its fields, or, when they hold none, the number its text shows
    // (InvoiceNumber::find), which a text the fields could not make sense of may still give.
    static QString numberOf(const InvoiceFields& fields, const QString& pageText);

    static QCoro::Task<InvoiceIdentity> ofFile(PdfWorkerPool& pool, const QString& path, StopFlag stop = {});
};

} // namespace tessavo
