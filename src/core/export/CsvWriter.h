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
//
// CSV has no types: a spreadsheet reads a field of digits as a number, keeps 15 significant digits and
// drops leading zeros, so a 20-digit invoice number becomes 1.94810E+19 and a code "031001900111" loses
// its zero. The columns named as `textColumns` hold such identifiers; their values that a spreadsheet
// could take for a number are written as the formula ="…", whose value is the text itself: the usual
// form for this, which Excel (the reader the byte order mark is for) evaluates on opening and shows as the
// digits, left-aligned as text. A leading apostrophe would stay visible in the cell, and a leading tab
// would become part of the value. Only letters and digits are ever put inside it, so it can hold no
// other formula.
class CsvWriter {
public:
    // UTF-8 with a byte order mark, without which Excel reads Chinese text as another encoding.
    static QByteArray document(const QList<QStringList>& rows, const QList<int>& textColumns = {});
    static QString line(const QStringList& fields, const QList<int>& textColumns = {});
    static QString field(const QString& value);
    // The value as text for a spreadsheet: ="…" when it is letters and digits beginning with a digit,
    // else as field() writes it.
    static QString textField(const QString& value);
};

} // namespace tessavo
