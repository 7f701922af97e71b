#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace tessavo::bench {

// A text invoice of `pages` pages of `points`: header, a table of lines, totals and a red seal, in a CJK
// font that QPdfWriter embeds. `seed` varies the numbers so that no two invoices are alike.
void writeInvoice(const QString& path, QSizeF points, int pages, int seed);

// The benchmarks' pile: 200 invoices in `folder`, invoice_000.pdf to invoice_199.pdf: 170 small
// (24 x 14 cm), 24 large (A4), 6 of two or three pages. Returns their paths in that order.
QStringList writeSamplePile(const QString& folder);

} // namespace tessavo::bench
