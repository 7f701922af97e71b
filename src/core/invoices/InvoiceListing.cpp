/*
 * Formats invoice fields as tab-separated lines under a matching header.
 */
#include "invoices/InvoiceListing.h"

#include <QStringList>

namespace tessavo {

namespace {

// Also replaces U+2028 and U+2029, the Unicode line and paragraph separators, which some readers
// take for line breaks.
QString oneColumn(QString value) {
    for (QChar& c : value) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
            c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    }
    return value;
}

} // namespace

QString InvoiceListing::header() {
    return QStringLiteral("file\tpage\tkind\tnumber\tdate\tseller\tbuyer\tamount\ttax\ttotal");
}

QString InvoiceListing::line(const QString& file, int page, const InvoiceFields& fields) {
    using Field = InvoiceFields::Field;
    QStringList columns{file, QString::number(page)};
    // This order has to follow the names in header(): a field added to one needs its place in the
    // other.
    for (const Field field : {Field::Kind, Field::Number, Field::Date, Field::SellerName, Field::BuyerName,
                              Field::Amount, Field::Tax, Field::Total})
        columns.append(fields.text(field));
    for (QString& column : columns)
        column = oneColumn(column);
    return columns.join(QLatin1Char('\t'));
}

} // namespace tessavo
