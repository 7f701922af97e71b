#include "invoices/InvoiceIdentity.h"

#include "invoices/ContentHash.h"
#include "invoices/InvoiceNumber.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

#include <QCoroFuture>

#include <memory>

namespace tessavo {

namespace {

// Takes ownership of `raw` (async/Tasks.h, rule 2).
QCoro::Task<InvoiceIdentity> identify(PdfWorkerPool* pool, QString* raw, StopFlag* rawStop) {
    const std::unique_ptr<QString> path(raw);
    const std::unique_ptr<StopFlag> stop(rawStop);
    // Both are under way before either is awaited. A file over the workers' limit is refused by them
    // anyway: it is not worth reading here either.
    QFuture<QString> hashing = ContentHash::ofFile(*path, pool->limits().maxFileBytes, *stop);
    // The file's one reading: the list's checks and the run take theirs from it.
    QFuture<PdfWorkerReply> reading = pool->reads().read(*path, true);
    InvoiceIdentity identity;
    try {
        identity.sha256 = co_await hashing;
    } catch (...) {
        // Unreadable: the engine reports the file when it opens it.
    }
    try {
        const PdfWorkerReply reply = co_await reading;
        identity.fields = reply.fields;
        identity.invoiceNumber = InvoiceIdentity::numberOf(reply.fields, reply.text);
    } catch (...) {
        // Not a readable PDF: compared by content alone.
    }
    co_return identity;
}

} // namespace

QString InvoiceIdentity::numberOf(const InvoiceFields& fields, const QString& pageText) {
    const QString key = fields.identityKey();
    return key.isEmpty() ? InvoiceNumber::find(pageText) : key;
}

QCoro::Task<InvoiceIdentity> InvoiceIdentity::ofFile(PdfWorkerPool& pool, const QString& path,
                                                     StopFlag stop) {
    return identify(&pool, new QString(path), new StopFlag(std::move(stop)));
}

} // namespace tessavo
