/*
 * Pairs each row's check with its file, drops the rows the run skips and copies the list's fields
 * over those drawn from the file.
 */
#include "home/ListSummary.h"

#include "home/FileListModel.h"

namespace tessavo {

QList<SummaryInvoice> ListSummary::invoicesOf(const FileListModel& list) {
    QList<SummaryInvoice> invoices;
    const QList<FileCheck> checks = list.checks();
    for (int row = 0; row < list.rowCount(); ++row) {
        // A row beyond the end of the checks gets a default FileCheck here, not an out-of-range
        // read.
        const FileCheck::Verdict verdict = checks.value(row).verdict;
        if (verdict == FileCheck::Verdict::MultiPage || verdict == FileCheck::Verdict::Unreadable)
            continue;
        const QueuedFilePtr file = list.fileAt(row);
        SummaryInvoice invoice = SummaryInvoice::fromKey(file->displayName(), file->invoiceNumber());
        if (InvoiceFields listed = list.fields(row); !listed.isEmpty())
            invoice.fields = std::move(listed);
        invoices.append(invoice);
    }
    return invoices;
}

} // namespace tessavo
