#pragma once

#include "invoices/InvoiceFields.h"

namespace tessavo {

namespace ofd {
struct OfdInvoiceFields;
}

// An OFD e-invoice's fields as its issuer tagged them, in the form the text gives them (source Text):
// the issuer's own data, so where a tag holds a value of the right form it takes the place of what the
// page's text shows. A tag whose value has not the form of its field (a number with letters, a date that
// does not exist, an amount with three decimals) is left empty, as a misread text would be. The kind
// code is not taken: issuers' tag codes are not the QR's, and the title tells the kind.
class OfdTaggedFields {
public:
    static InvoiceFields read(const ofd::OfdInvoiceFields& tags);
    // `fromText` with every field that `tagged` holds put in its place.
    static InvoiceFields over(InvoiceFields fromText, const InvoiceFields& tagged);
};

} // namespace tessavo
