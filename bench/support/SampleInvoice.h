#pragma once

#include <QSizeF>
#include <QString>

namespace tessavo::bench {

// A text invoice of `pages` pages of `points`: header, a table of lines, totals and a red seal, in a CJK
// font that QPdfWriter embeds. `seed` varies the numbers so that no two invoices are alike.
void writeInvoice(const QString& path, QSizeF points, int pages, int seed);

} // namespace tessavo::bench
