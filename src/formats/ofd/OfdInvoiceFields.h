#pragma once

#include <QString>

#include <functional>

namespace tessavo::ofd {

class XmlElement;

// An e-invoice's own fields as its OFD tags them (Tags/CustomTag.xml names the invoice XML). Empty
// members were not tagged.
struct OfdInvoiceFields {
    QString number;
    QString code;
    QString date;
    QString seller;
    QString buyer;
    QString amount; // without tax
    QString tax;
    QString total; // with tax
    QString kindCode;

    bool isEmpty() const;

    // Reads the invoice XML. A field holds its value either as text or as ObjectRef elements naming text
    // objects of a page; `textOf(pageId, objectId)` gives their text. The first value of each field wins.
    static OfdInvoiceFields fromTags(const XmlElement& invoice,
                                     const std::function<QString(const QString&, const QString&)>& textOf);
};

} // namespace tessavo::ofd
