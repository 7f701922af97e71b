#include "summary/RunSummarySheet.h"

#include "protocol/MessageError.h"
#include "summary/BatchFront.h"
#include "summary/SummarySheet.h"

#include <QGuiApplication>

namespace tessavo {

void RunSummarySheet::putInFront(QByteArray& firstBatch, qsizetype& firstSheets,
                                 const QList<QList<PdfProcessingService::PlacedFile>>& placed,
                                 const FieldsLookup& lookup, const QString& batchName,
                                 const LogCallback& log) {
    QList<SummaryInvoice> invoices;
    for (const QList<PdfProcessingService::PlacedFile>& batch : placed) {
        for (const PdfProcessingService::PlacedFile& file : batch) {
            SummaryInvoice invoice =
                SummaryInvoice::fromKey(file.file->displayName(), file.identity.invoiceNumber);
            // The list knows (and corrects) page 1's fields only; a later page is an invoice of its own,
            // summarised by what the run read off it.
            if (file.page > 0 && !file.identity.fields.isEmpty())
                invoice.fields = file.identity.fields;
            if (lookup && file.page == 0) {
                if (InvoiceFields listed = lookup(file.file); !listed.isEmpty())
                    invoice.fields = std::move(listed);
            }
            invoices.append(invoice);
        }
    }
    qsizetype added = 0;
    firstBatch = inFront(invoices, firstBatch, &added);
    firstSheets += added;
    if (log)
        log(logLine(invoices, batchName));
}

QByteArray RunSummarySheet::inFront(const QList<SummaryInvoice>& invoices, const QByteArray& batch,
                                    qsizetype* sheetsAdded) {
    // Text is laid out with the system's fonts, which only a GUI application has: without one Qt would
    // end the process.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw MessageError(QStringLiteral("无法生成汇总表: 没有可用的字体（需要图形界面）"));
    const QByteArray front = SummarySheet::pdf(InvoiceSummary(SummaryInvoice::fieldsOf(invoices)));
    if (front.isEmpty())
        throw MessageError(QStringLiteral("无法生成汇总表"));
    const QByteArray joined = BatchFront::prepend(front, batch);
    if (sheetsAdded)
        *sheetsAdded = BatchFront::pageCount(front);
    return joined;
}

QString RunSummarySheet::logLine(const QList<SummaryInvoice>& invoices, const QString& batchName) {
    const InvoiceSummary summary(SummaryInvoice::fieldsOf(invoices));
    return QStringLiteral("汇总表放在 %1 最前面: 共 %2 张发票，").arg(batchName).arg(summary.count()) +
           summary.planSentence();
}

} // namespace tessavo
