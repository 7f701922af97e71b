#include "invoices/DuplicateCheck.h"

namespace tessavo {

std::optional<Duplicate> DuplicateCheck::find(const QList<ListedInvoice>& listed,
                                              const InvoiceIdentity& candidate) {
    if (!candidate.sha256.isEmpty()) {
        for (const ListedInvoice& other : listed) {
            if (other.identity.sha256 == candidate.sha256)
                return Duplicate{Duplicate::Reason::SameContent, other.name, {}};
        }
    }
    if (candidate.invoiceNumber.isEmpty())
        return std::nullopt;
    for (const ListedInvoice& other : listed) {
        if (other.identity.invoiceNumber == candidate.invoiceNumber)
            return Duplicate{Duplicate::Reason::SameNumber, other.name, candidate.invoiceNumber};
    }
    return std::nullopt;
}

QString DuplicateCheck::line(const QString& name, const Duplicate& duplicate) {
    const QString start = QStringLiteral("重复: ") + name + QStringLiteral(" 与 ") + duplicate.otherName;
    if (duplicate.reason == Duplicate::Reason::SameContent)
        return start + QStringLiteral(" 内容相同，已跳过");
    return start + QStringLiteral(" 发票号码相同 (") + duplicate.invoiceNumber + QStringLiteral(")，已跳过");
}

} // namespace tessavo
