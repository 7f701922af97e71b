/*
 * Turns an invoice summary into CSV or workbook bytes and saves them to a file. write() chooses
 * the format, has csv() or xlsx() produce the whole document in memory, and only then opens the
 * target. xlsx() lets libxlsxwriter build the workbook in a temporary folder, with fill()
 * supplying the cells, and reads the result back. An empty byte array is how a failed xlsx() tells
 * write(). In the workbook, money stays in whole fen until a cell is written, where it is divided
 * by 100.
 */
#include "SummaryExport.h"

#include "export/CsvWriter.h"
#include "invoices/Money.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <memory>

namespace tessavo {

namespace {

using Field = InvoiceFields::Field;

// Zero-based, so the sheet's columns F, G and H. moneyOf and totalOf switch on the same numbers,
// and the titles and widths follow the same order: move a column in all of them together.
constexpr int moneyColumns[] = {5, 6, 7};

// An unknown amount stays nullopt, distinct from a zero. Any column but 5 and 6 gives the total,
// so pass only values from moneyColumns.
std::optional<qint64> moneyOf(const InvoiceFields& fields, int column) {
    switch (column) {
    case 5:
        return fields.amountFen;
    case 6:
        return fields.taxFen;
    default:
        return fields.totalFen;
    }
}

qint64 totalOf(const InvoiceSummary& summary, int column) {
    switch (column) {
    case 5:
        return summary.amountFen();
    case 6:
        return summary.taxFen();
    default:
        return summary.totalFen();
    }
}

// The result is a temporary: its constData() is valid only until the end of the statement, so use
// it directly as a call's argument.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

// Fills a workbook that libxlsxwriter writes to `path` when it is closed.
lxw_error fill(lxw_workbook* book, const InvoiceSummary& summary) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, utf8(QStringLiteral("汇总表")).constData());
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    format_set_bottom(header, LXW_BORDER_THIN);
    lxw_format* text = workbook_add_format(book);
    // Excel's text format: a number typed over in such a cell stays text too.
    format_set_num_format(text, "@");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* money = workbook_add_format(book);
    // The escaped bytes are the yen sign in UTF-8, as the library expects its strings.
    format_set_num_format(money, "\xC2\xA5#,##0.00");
    lxw_format* totalMoney = workbook_add_format(book);
    format_set_num_format(totalMoney, "\xC2\xA5#,##0.00");
    format_set_bold(totalMoney);
    format_set_top(totalMoney, LXW_BORDER_THIN);
    lxw_format* totalText = workbook_add_format(book);
    format_set_bold(totalText);
    format_set_top(totalText, LXW_BORDER_THIN);

    const QStringList titles = InvoiceSummary::header();
    for (int column = 0; column < titles.size(); ++column) {
        if (const lxw_error error = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                                                           utf8(titles[column]).constData(), header))
            return error;
    }
    const double widths[] = {6, 24, 12, 26, 30, 14, 12, 14};
    for (int column = 0; column < 8; ++column)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                             widths[column], nullptr);
    worksheet_freeze_panes(sheet, 1, 0);

    // Row 0 holds the titles. After the loop, row is the line below the last invoice, where the
    // totals go.
    lxw_row_t row = 1;
    for (const InvoiceSummary::Row& invoice : summary.rows()) {
        const InvoiceFields& f = invoice.fields;
        worksheet_write_number(sheet, row, 0, invoice.index, nullptr);
        worksheet_write_string(sheet, row, 1, utf8(f.text(Field::Number)).constData(), text);
        // Without a valid date the cell is not written and stays empty.
        if (f.date.isValid()) {
            lxw_datetime day = {f.date.year(), f.date.month(), f.date.day(), 0, 0, 0};
            worksheet_write_datetime(sheet, row, 2, &day, date);
        }
        worksheet_write_string(sheet, row, 3, utf8(f.text(Field::Kind)).constData(), nullptr);
        worksheet_write_string(sheet, row, 4, utf8(f.text(Field::SellerName)).constData(), nullptr);
        // 12345 fen become 123.45. An unknown amount gets a blank cell, which SUM ignores, rather
        // than a 0 that would read as a known value.
        for (const int column : moneyColumns) {
            if (const std::optional<qint64> fen = moneyOf(f, column))
                worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column),
                                       static_cast<double>(*fen) / 100, money);
            else
                worksheet_write_blank(sheet, row, static_cast<lxw_col_t>(column), money);
        }
        ++row;
    }
    worksheet_write_string(sheet, row, 0, utf8(QStringLiteral("合计")).constData(), totalText);
    worksheet_write_string(sheet, row, 1, utf8(QStringLiteral("%1 张").arg(summary.count())).constData(),
                           totalText);
    // Blank cells carry the format, so the line above the totals runs on unbroken.
    for (const int column : {2, 3, 4})
        worksheet_write_blank(sheet, row, static_cast<lxw_col_t>(column), totalText);
    for (const int column : moneyColumns) {
        const double value = static_cast<double>(totalOf(summary, column)) / 100;
        // Without invoices the totals stand in Excel's row 2, and a range from F2 to F1 would take
        // in the formula's own cell, a circular reference; a plain 0 is written instead.
        if (summary.count() == 0) {
            worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column), 0, totalMoney);
            continue;
        }
        // Excel counts rows from 1 under its header: the invoices stand in rows 2 to `row`.
        const QString letter(QLatin1Char(static_cast<char>('A' + column)));
        // With three invoices row is 4 here, so column 5 gives =SUM(F2:F4), and the formula itself
        // lands in Excel's row 5.
        const QString formula =
            QStringLiteral("=SUM(%1:%2)").arg(letter + QLatin1Char('2'), letter + QString::number(row));
        // The library does not calculate formulas; the value stored beside this one is what a
        // reader that does not recalculate shows.
        worksheet_write_formula_num(sheet, row, static_cast<lxw_col_t>(column),
                                    formula.toLatin1().constData(), totalMoney, value);
    }
    // Leaves one empty row under the totals.
    worksheet_write_string(sheet, row + 2, 0, utf8(summary.planSentence()).constData(), nullptr);
    return LXW_NO_ERROR;
}

} // namespace

QByteArray SummaryExport::csv(const InvoiceSummary& summary) {
    QList<QStringList> rows{InvoiceSummary::header()};
    rows.append(summary.table());
    // The invoice number: every digit of it, as the workbook's text cells keep it.
    return CsvWriter::document(rows, {1});
}

QByteArray SummaryExport::xlsx(const InvoiceSummary& summary) {
    // libxlsxwriter writes only to a named file; a private folder of ours keeps the path plain ASCII.
    const QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString path = folder.filePath(QStringLiteral("summary.xlsx"));
    lxw_workbook_options options = {};
    // The library's own temporary files go into the same folder and are removed with it.
    const QByteArray tmpdir = QFile::encodeName(folder.path());
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book)
        return {};
    const lxw_error filled = fill(book, summary);
    // Closing writes the file and frees the workbook, so it runs even when fill failed, and before
    // the file is read.
    const lxw_error closed = workbook_close(book);
    if (filled != LXW_NO_ERROR || closed != LXW_NO_ERROR)
        return {};
    // Declared after folder, so it is closed before the folder is deleted; Windows does not remove
    // an open file.
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly))
        return {};
    return written.readAll();
}

std::optional<QString> SummaryExport::write(const InvoiceSummary& summary, const QString& path) {
    // "a.CSV" gives CSV; "a.csv.bak" and a name without an ending give a workbook.
    const bool asCsv = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    return write(summary, path, asCsv ? Format::Csv : Format::Xlsx);
}

std::optional<QString> SummaryExport::write(const InvoiceSummary& summary, const QString& path,
                                            Format format) {
    const QByteArray bytes = format == Format::Csv ? csv(summary) : xlsx(summary);
    if (bytes.isEmpty())
        return QStringLiteral("无法生成汇总表");
    QSaveFile file(path);
    // If any step fails, commit() has not replaced the target, and a file already at the path
    // keeps its content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("无法写入汇总表 %1：%2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace tessavo
