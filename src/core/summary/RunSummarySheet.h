#pragma once

#include "imposition/PdfProcessingService.h"
#include "log/LogLine.h"
#include "summary/SummaryInvoice.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace tessavo {

// The summary sheet of a run's invoices, put in front of the run's first batch ("打印汇总表"): the
// sheets' pairing and the batches' cut are those of a run without it.
class RunSummarySheet {
public:
    // The fields of a file of the run as the list holds them; empty fields: what the run read of it.
    using FieldsLookup = std::function<InvoiceFields(const QueuedFilePtr& file)>;

    // The summary of every invoice placed, in sheet order, put in front of `firstBatch`, whose sheet
    // count grows by the sheets it takes; then the log line. A file's fields are those `lookup` gives,
    // else the number the run read. Throws as inFront().
    static void putInFront(QByteArray& firstBatch, qsizetype& firstSheets,
                           const QList<QList<PdfProcessingService::PlacedFile>>& placed,
                           const FieldsLookup& lookup, const QString& batchName, const LogCallback& log);
    // `batch` with the summary sheet of `invoices` (SummarySheet, vectors) as its first page or pages;
    // `sheetsAdded` receives how many. Throws MessageError when the sheet cannot be drawn (there are no
    // fonts without a GUI application) or put in front.
    static QByteArray inFront(const QList<SummaryInvoice>& invoices, const QByteArray& batch,
                              qsizetype* sheetsAdded = nullptr);
    // The log line that tells where the summary went: "汇总表放在 批次_1 最前面: 共 3 张发票，合计 ¥…".
    static QString logLine(const QList<SummaryInvoice>& invoices, const QString& batchName);
};

} // namespace tessavo
