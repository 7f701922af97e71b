/*
 * Turns invoice records into two text forms: a CSV document for spreadsheets and a single
 * tab-separated line. The CSV path builds all rows in memory, the record's own columns first and
 * the invoice fields after them, and hands them to CsvWriter with the indexes of the columns to
 * keep as text. The line path uses keywords and UTC where the CSV uses the window's words and
 * local time, and it writes the invoice number as stored, unsplit.
 */
#include "history/HistoryExport.h"

#include "export/CsvWriter.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tessavo {

namespace {

using Field = InvoiceFields::Field;

// The header and the rows both walk this array, so its order is the order of the field columns in
// both.
constexpr Field exportedFields[] = {
    Field::Kind,       Field::Code,        Field::Number, Field::Date, Field::BuyerName, Field::BuyerTaxId,
    Field::SellerName, Field::SellerTaxId, Field::Amount, Field::Tax,  Field::Total,
};
// csv() indexes the array up to fieldCount, so the two sizes must match.
static_assert(std::size(exportedFields) == InvoiceFields::fieldCount);

// The columns before the fields: time, outcome, printer, batch, file, SHA-256, width, height.
constexpr int recordColumns = 8;

bool isIdentifier(Field field) {
    return field == Field::Code || field == Field::Number || field == Field::BuyerTaxId ||
           field == Field::SellerTaxId;
}

// The fields as recorded; an invoice recorded before fields were has only the number it was known by,
// "code:number" for a classic one. Fields cleared by hand stay cleared.
InvoiceFields fieldsOf(const InvoiceFile& file) {
    InvoiceFields fields = file.fields;
    const bool anyKept = std::any_of(fields.sources.cbegin(), fields.sources.cend(),
                                     [](FieldSource source) { return source != FieldSource::None; });
    if (!anyKept && !file.invoiceNumber.isEmpty()) {
        // Splits at the first colon: "011001900211:12345678" gives the code 011001900211 and the
        // number 12345678. Without a colon indexOf is -1, the code stays empty and mid(0) takes
        // the whole text as the number.
        const qsizetype colon = file.invoiceNumber.indexOf(QLatin1Char(':'));
        fields.code = colon < 0 ? QString() : file.invoiceNumber.left(colon);
        fields.number = file.invoiceNumber.mid(colon + 1);
    }
    return fields;
}

// ISO 8601 with the offset: Qt writes none for a local time, only for a time at a fixed offset (and
// "Z" where the offset is 0).
QString localTimeWithOffset(const QDateTime& at) {
    const QDateTime local = at.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

QString HistoryExport::points(double value) {
    // 595.2799682617188 × 100 rounds to 59528, and dividing by 100 gives 595.28, which the
    // shortest form prints without further digits.
    return QString::number(std::round(value * 100) / 100, 'g', QLocale::FloatingPointShortest);
}

QStringList HistoryExport::csvHeader() {
    QStringList header{QStringLiteral("时间"),       QStringLiteral("结果"),      QStringLiteral("打印机"),
                       QStringLiteral("批次"),       QStringLiteral("文件"),      QStringLiteral("SHA-256"),
                       QStringLiteral("页宽（pt）"), QStringLiteral("页高（pt）")};
    for (const Field field : exportedFields)
        header.append(InvoiceFields::label(field));
    return header;
}

QByteArray HistoryExport::csv(const QList<InvoiceRecord>& records) {
    QList<QStringList> rows{csvHeader()};
    rows.reserve(records.size() + 1);
    for (const InvoiceRecord& record : records) {
        // These values must keep the order of csvHeader() and the count in recordColumns, or the
        // text columns below shift.
        QStringList row{localTimeWithOffset(record.recordedAt),
                        shownWords(record.outcome),
                        record.printer,
                        record.batchName,
                        record.file.filePath,
                        record.file.sha256,
                        points(record.file.pageSizePoints.width()),
                        points(record.file.pageSizePoints.height())};
        const InvoiceFields fields = fieldsOf(record.file);
        for (const Field field : exportedFields)
            row.append(fields.text(field));
        rows.append(row);
    }
    QList<int> textColumns;
    for (int f = 0; f < InvoiceFields::fieldCount; ++f) {
        // Positions are offset by the record's columns: Code, at 1, becomes column 9 counted from
        // 0, and SellerTaxId, at 7, column 15.
        if (isIdentifier(exportedFields[f]))
            textColumns.append(recordColumns + f);
    }
    return CsvWriter::document(rows, textColumns);
}

QString HistoryExport::textLine(const InvoiceRecord& record) {
    QStringList values{record.recordedAt.toUTC().toString(Qt::ISODate),
                       keyword(record.outcome),
                       record.printer,
                       record.batchName,
                       record.file.filePath,
                       record.file.sha256,
                       points(record.file.pageSizePoints.width()),
                       points(record.file.pageSizePoints.height()),
                       record.file.invoiceNumber};
    for (QString& value : values) {
        // Characters are replaced one for one, so a CR LF pair leaves two spaces.
        for (const QChar separator : {QLatin1Char('\t'), QLatin1Char('\n'), QLatin1Char('\r')})
            value.replace(separator, QLatin1Char(' '));
    }
    return values.join(QLatin1Char('\t'));
}

} // namespace tessavo
