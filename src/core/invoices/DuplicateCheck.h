#pragma once

#include "invoices/InvoiceIdentity.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessavo {

// A file of the print list, by its display name.
struct ListedInvoice {
    QString name;
    InvoiceIdentity identity;
};

// A file that repeats one already in the list.
struct Duplicate {
    enum class Reason { SameContent, SameNumber };
    Reason reason = Reason::SameContent;
    QString otherName;
    QString invoiceNumber; // the number both show, for SameNumber
};

// Whether a file about to join the list repeats one in it: first by content, the same bytes under any
// name, then by invoice number, the same invoice saved or downloaded twice with other bytes. A file
// without a number is compared by content alone; an empty hash or number matches nothing. The first file
// in the list that matches is named.
class DuplicateCheck {
public:
    static std::optional<Duplicate> find(const QList<ListedInvoice>& listed,
                                         const InvoiceIdentity& candidate);

    // The intake's line for a file it skips: "重复: " + name + " 与 " + other name + " 内容相同，已跳过", or
    // for a number "重复: " + name + " 与 " + other name + " 发票号码相同 (" + number + ")，已跳过".
    static QString line(const QString& name, const Duplicate& duplicate);
};

} // namespace tessavo
