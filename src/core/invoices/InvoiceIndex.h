#pragma once

#include "invoices/DuplicateCheck.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tessavo {

// The invoices of a list by content and by invoice number, so that a new file is compared with all of
// them in constant time: DuplicateCheck::find over the whole list, without walking it. Each key names the
// first invoice added with it, as DuplicateCheck names the first in list order.
class InvoiceIndex {
public:
    void add(const QString& name, const InvoiceIdentity& identity);
    void clear();
    // The same answer as DuplicateCheck::find over the invoices added, in the order added.
    std::optional<Duplicate> find(const InvoiceIdentity& candidate) const;

private:
    QHash<QString, QString> _bySha256;
    QHash<QString, QString> _byNumber;
};

} // namespace tessavo
