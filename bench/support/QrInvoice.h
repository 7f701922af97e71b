#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessavo::bench {

// A digital invoice of 24 x 14 cm as issuers lay it out: its QR top left (number, total with tax and
// date), its header, parties, a table of items and totals, in a CJK font that QPdfWriter embeds. `seed`
// varies the number, the amounts and the seller.
QByteArray qrInvoice(int seed);

// The pile the fields' benchmarks read: qrPileSize such invoices in `folder`, invoice_000.pdf on.
// Returns their paths in that order; empty when one could not be written.
constexpr int qrPileSize = 200;
QStringList writeQrPile(const QString& folder);

} // namespace tessavo::bench
