#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessavo {

// CSV files as RFC 4180 has them, made safe to open in a spreadsheet: lines end in CR LF, a field is
// quoted when it holds a comma, a quote or a line break, quotes are doubled. Every field comes from
// outside (file names, printer names that the print system accepts as they are), so
// - a field that a spreadsheet would take as a formula (it begins with "=", "+", "-", "@", a tab or a
//   carriage return) gets a leading apostrophe, the usual mark for "text"; a plain number ("-12.50") is
//   left as it is, so that it stays a number;
// - control characters other than tabs and line breaks (an escape sequence in a name) are written as
//   "\x1B", never raw.
class CsvWriter {
public:
    // UTF-8 with a byte order mark, without which Excel reads Chinese text as another encoding.
    static QByteArray document(const QList<QStringList>& rows);
    static QString line(const QStringList& fields);
    static QString field(const QString& value);
};

} // namespace tessavo
