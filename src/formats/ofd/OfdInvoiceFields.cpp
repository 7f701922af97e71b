/*
 * Fills the invoice fields by walking the tag tree depth first and comparing element names with a
 * table of synonyms. The first non-empty value in document order wins. A value is either an
 * element's own text or the text of page objects it refers to, fetched through the caller's
 * textOf.
 */
#include "ofd/OfdInvoiceFields.h"

#include "ofd/XmlElement.h"

#include <array>
#include <vector>

namespace tessavo::ofd {

namespace {

// The member pointer lets one loop in visit fill any field. A new field needs a row in the table
// and a test in isEmpty.
struct Synonyms {
    QString OfdInvoiceFields::*field;
    QStringList names;         // element names, compared without case
    QStringList parentedNames; // "Parent/Name" for fields told by their parent (Seller/Name)
};

const std::vector<Synonyms>& table() {
    using F = OfdInvoiceFields;
    static const std::vector<Synonyms> t{
        {&F::number, {"InvoiceNo", "InvoiceNumber", "发票号码"}, {}},
        {&F::code, {"InvoiceCode", "发票代码"}, {}},
        {&F::date, {"IssueDate", "IssueTime", "InvoiceDate", "开票日期"}, {}},
        {&F::seller, {"SellerName", "销售方名称"}, {"Seller/Name", "SellerInformation/SellerName"}},
        {&F::buyer, {"BuyerName", "购买方名称"}, {"Buyer/Name", "BuyerInformation/BuyerName"}},
        {&F::amount, {"TaxExclusiveTotalAmount", "TotalAmWithoutTax", "TotalAmount", "合计金额"}, {}},
        {&F::tax, {"TaxTotalAmount", "TotalTaxAm", "合计税额"}, {}},
        {&F::total, {"TaxInclusiveTotalAmount", "TotalTax-includedAmount", "价税合计"}, {}},
        {&F::kindCode,
         {"InvoiceKindCode", "InvoiceTypeCode", "InvoiceKind"},
         {"GeneralOrSpecialVAT/LabelCode", "EInvoiceType/LabelCode"}},
    };
    return t;
}

// An element without children gives its own text. Otherwise only ObjectRef children count: two
// that resolve to "123" and "45" give "12345", and a pure container gives an empty string.
QString valueOf(const XmlElement& e, const std::function<QString(const QString&, const QString&)>& textOf) {
    QString refs;
    for (const XmlElement* ref : e.childrenNamed(QStringLiteral("ObjectRef")))
        refs += textOf(ref->attr(QStringLiteral("PageRef")), ref->text().trimmed());
    return e.children().empty() ? e.text().trimmed() : refs.trimmed();
}

void visit(const XmlElement& e, OfdInvoiceFields& out,
           const std::function<QString(const QString&, const QString&)>& textOf) {
    // A "Name" under "Seller" becomes "Seller/Name", which tells it from "Buyer/Name". Without a
    // parent only the plain name can match.
    const QString parented = e.parent() ? e.parent()->name() + QLatin1Char('/') + e.name() : QString();
    for (const Synonyms& s : table()) {
        const bool named = s.names.contains(e.name(), Qt::CaseInsensitive) ||
                           (!parented.isEmpty() && s.parentedNames.contains(parented, Qt::CaseInsensitive));
        // An empty value leaves the field open for a later element.
        if (named && (out.*s.field).isEmpty())
            out.*s.field = valueOf(e, textOf);
    }
    for (const auto& c : e.children())
        if (c->name() != QLatin1String("ObjectRef"))
            visit(*c, out, textOf);
}

} // namespace

bool OfdInvoiceFields::isEmpty() const {
    return number.isEmpty() && code.isEmpty() && date.isEmpty() && seller.isEmpty() && buyer.isEmpty() &&
           amount.isEmpty() && tax.isEmpty() && total.isEmpty() && kindCode.isEmpty();
}

OfdInvoiceFields
OfdInvoiceFields::fromTags(const XmlElement& invoice,
                           const std::function<QString(const QString&, const QString&)>& textOf) {
    OfdInvoiceFields out;
    visit(invoice, out, textOf);
    return out;
}

} // namespace tessavo::ofd
