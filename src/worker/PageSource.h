#pragma once

#include "invoices/InvoiceFields.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace tessavo {

// A user's file that is not a PDF (an OFD, a photo or scan) seen as pages, as the worker's requests need
// them. Every method may throw PdfError (its path empty: the request names the file), whose cause says
// why in the interface's terms.
class PageSource {
public:
    virtual ~PageSource() = default;

    virtual int pageCount() const = 0;
    // In points: the size the engine measures and fits.
    virtual QSizeF pageSize(int page) = 0;
    // The page drawn into exactly `pixels`, Format_ARGB32_Premultiplied; what it does not cover is
    // transparent, as in a PDF page's render.
    virtual QImage render(int page, QSize pixels) = 0;
    // A one-page PDF of the page at pageSize(), for vector sheets: text stays text, a JPEG stays the
    // same JPEG.
    virtual QByteArray pdf(int page) = 0;
    // The page's text, where the invoice number is looked for; empty for a picture.
    virtual QString text(int page) = 0;
    // The invoice's fields as the file itself tags them, which take the place of what page 1's text
    // shows; empty for a file without such tags.
    virtual InvoiceFields taggedFields() { return {}; }
};

} // namespace tessavo
