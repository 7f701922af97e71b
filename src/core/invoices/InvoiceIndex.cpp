/*
 * Keeps two hash maps to file names, one keyed by content hash and one by invoice number; add()
 * fills them and find() looks a candidate up.
 */
#include "invoices/InvoiceIndex.h"

namespace tessavo {

void InvoiceIndex::add(const QString& name, const InvoiceIdentity& identity) {
    // An empty hash or number matches nothing, so it is never a key.
    if (!identity.sha256.isEmpty() && !_bySha256.contains(identity.sha256))
        _bySha256.insert(identity.sha256, name);
    if (!identity.invoiceNumber.isEmpty() && !_byNumber.contains(identity.invoiceNumber))
        _byNumber.insert(identity.invoiceNumber, name);
}

void InvoiceIndex::clear() {
    _bySha256.clear();
    _byNumber.clear();
}

// Content goes before number: a candidate whose hash is held under one name and whose number under
// another is reported as SameContent with the first.
std::optional<Duplicate> InvoiceIndex::find(const InvoiceIdentity& candidate) const {
    if (!candidate.sha256.isEmpty()) {
        if (const auto other = _bySha256.constFind(candidate.sha256); other != _bySha256.cend())
            return Duplicate{Duplicate::Reason::SameContent, *other, {}};
    }
    if (candidate.invoiceNumber.isEmpty())
        return std::nullopt;
    if (const auto other = _byNumber.constFind(candidate.invoiceNumber); other != _byNumber.cend())
        return Duplicate{Duplicate::Reason::SameNumber, *other, candidate.invoiceNumber};
    return std::nullopt;
}

} // namespace tessavo
