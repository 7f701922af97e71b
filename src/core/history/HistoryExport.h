#pragma once

#include "history/HistoryRecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessavo {

// The print history as text for people and other programs. Sizes are page width and height in points
// to 0.01 pt ("595.28"), as a PDF page's size is meant; the float noise of the stored value
// (595.2799682617188) means nothing.
class HistoryExport {
public:
    // A CSV file for a spreadsheet (CsvWriter: UTF-8 with a byte order mark, safe to open): the header,
    // then one line per record with the columns the window shows and the invoice's fields, in Chinese:
    // 时间 (local time with its offset, ISO 8601: "2026-12-18T10:41:00+08:00", as the window shows local
    // time), 结果 (the window's words: 已打印, 失败, 预览, 未知), 打印机, 批次, 文件, SHA-256, 页宽（pt）,
    // 页高（pt）, then each field under its label (类型, 发票代码, 发票号码, 开票日期, 购买方, …, 价税合计;
    // money as plain decimals). Codes, numbers and tax ids are written as text, every digit kept. An
    // invoice recorded before its fields were has its code and number from the number it was known by.
    static QByteArray csv(const QList<InvoiceRecord>& records);
    static QStringList csvHeader();

    // One line for tessavo-impose --history, the fields separated by tabs and without a line break: time
    // (UTC, ISO 8601: "2026-12-10T14:32:05Z"), outcome keyword ("printed", "failed", "preview",
    // "unknown"), printer, batch name, file path, SHA-256, page width and height, invoice number. A tab
    // or line break inside a field (a file name may hold one) becomes a space, so that each invoice stays
    // one line of as many fields.
    static QString textLine(const InvoiceRecord& record);

    // A size in points to 0.01 pt, without trailing zeros: 595.2799682617188 → "595.28", 600 → "600".
    static QString points(double value);
};

} // namespace tessavo
