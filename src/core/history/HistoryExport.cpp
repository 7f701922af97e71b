#include "history/HistoryExport.h"

#include "export/CsvWriter.h"

#include <QLocale>
#include <QStringList>

namespace tessavo {

namespace {

QString decimal(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QStringList fields(const InvoiceRecord& record) {
    return {record.recordedAt.toUTC().toString(Qt::ISODate),
            keyword(record.outcome),
            record.printer,
            record.batchName,
            record.file.filePath,
            record.file.sha256,
            decimal(record.file.pageSizePoints.width()),
            decimal(record.file.pageSizePoints.height()),
            record.file.invoiceNumber};
}

} // namespace

QByteArray HistoryExport::csv(const QList<InvoiceRecord>& records) {
    QList<QStringList> rows{{QStringLiteral("time"), QStringLiteral("outcome"), QStringLiteral("printer"),
                             QStringLiteral("batch"), QStringLiteral("file"), QStringLiteral("sha256"),
                             QStringLiteral("page_width_pt"), QStringLiteral("page_height_pt"),
                             QStringLiteral("invoice_number")}};
    rows.reserve(records.size() + 1);
    for (const InvoiceRecord& record : records)
        rows.append(fields(record));
    return CsvWriter::document(rows);
}

QString HistoryExport::textLine(const InvoiceRecord& record) {
    QStringList values = fields(record);
    for (QString& value : values) {
        for (const QChar separator : {QLatin1Char('\t'), QLatin1Char('\n'), QLatin1Char('\r')})
            value.replace(separator, QLatin1Char(' '));
    }
    return values.join(QLatin1Char('\t'));
}

} // namespace tessavo
