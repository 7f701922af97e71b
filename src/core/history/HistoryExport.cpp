#include "history/HistoryExport.h"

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

QString csvField(const QString& field) {
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList& values) {
    QStringList quoted;
    for (const QString& value : values)
        quoted.append(csvField(value));
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

} // namespace

QByteArray HistoryExport::csv(const QList<InvoiceRecord>& records) {
    QString text = csvLine({QStringLiteral("time"), QStringLiteral("outcome"), QStringLiteral("printer"),
                            QStringLiteral("batch"), QStringLiteral("file"), QStringLiteral("sha256"),
                            QStringLiteral("page_width_pt"), QStringLiteral("page_height_pt"),
                            QStringLiteral("invoice_number")});
    for (const InvoiceRecord& record : records)
        text += csvLine(fields(record));
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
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
