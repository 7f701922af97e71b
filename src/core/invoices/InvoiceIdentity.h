#pragma once

#include "invoices/ContentHash.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tessavo {

class PdfWorkerPool;

// What tells one invoice file from another: its content (ContentHash) and the invoice number on its
// first page (InvoiceNumber; empty when none was found).
struct InvoiceIdentity {
    QString sha256;
    QString invoiceNumber;

    bool operator==(const InvoiceIdentity&) const = default;

    // The file's bytes hashed on a thread while a worker of `pool` reads page 1's text, both at once, so
    // that the calling (UI) thread never waits on the file. Never fails: a file that cannot be read (or
    // is not a regular file, or is larger than the pool's file-size limit, or `stop` was set) has no
    // hash, and one that is not a readable PDF, or shows no number, has no number. `path` is copied
    // before the first suspension; `pool` must outlive the task.
    static QCoro::Task<InvoiceIdentity> ofFile(PdfWorkerPool& pool, const QString& path, StopFlag stop = {});
};

} // namespace tessavo
