#pragma once

#include "invoices/InvoiceFields.h"

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tessavo {

// What a run did with its batches.
enum class RunMode { Print, Preview };

// How one invoice's batch ended: sent to the printer and completed, not printed, opened as a preview, or
// sent with an end nobody can tell (a cancel that did not reach the print server: it may print yet).
// Unknown came after the first files were written; the outcome column is plain text, so older files read
// as they were.
enum class InvoiceOutcome { Printed, Failed, Preview, Unknown };

// The words stored in the database and printed by tessavo-impose --history:
// "print", "preview"; "printed", "failed", "preview", "unknown".
QString keyword(RunMode mode);
QString keyword(InvoiceOutcome outcome);
// The words the window shows and the CSV export writes: "已打印", "失败", "预览", "未知"; a run's mode
// "打印", "预览".
QString shownWords(InvoiceOutcome outcome);
QString shownWords(RunMode mode);
// "已打印 " + the time in local time as "MM-dd HH:mm": how a file printed before is marked.
QString printedLabel(const QDateTime& printedAt);
std::optional<RunMode> runModeFromKeyword(const QString& word);
std::optional<InvoiceOutcome> invoiceOutcomeFromKeyword(const QString& word);

// The start of a print run. Times are UTC; a local time is converted.
struct RunStart {
    QDateTime startedAt;
    RunMode mode = RunMode::Print;
    QString printer; // the queue the run prints to; empty in preview mode
};

struct RunRecord {
    qint64 id = 0;
    QDateTime startedAt;
    RunMode mode = RunMode::Print;
    QString printer;

    bool operator==(const RunRecord&) const = default;
};

// One invoice of a batch, as the history keeps it.
struct InvoiceFile {
    InvoiceFile() = default;
    // Not explicit: `{path, sha256, size, number}` names a file wherever one is expected.
    InvoiceFile(QString filePath_, QString sha256_, QSizeF pageSizePoints_, QString invoiceNumber_,
                InvoiceFields fields_ = {})
        : filePath(std::move(filePath_))
        , sha256(std::move(sha256_))
        , pageSizePoints(pageSizePoints_)
        , invoiceNumber(std::move(invoiceNumber_))
        , fields(std::move(fields_)) {}

    QString filePath;
    QString sha256; // of the file's bytes, 64 lower-case hex digits (ContentHash)
    QSizeF pageSizePoints;
    QString invoiceNumber; // as InvoiceNumber finds it; empty when page 1 shows none
    InvoiceFields fields;  // as read when it was printed; empty for invoices recorded before fields were

    bool operator==(const InvoiceFile&) const = default;
};

// A batch whose outcome is known, with the invoices it holds: recorded at once, in one transaction.
struct BatchRecord {
    qint64 runId = 0;
    QDateTime recordedAt;
    InvoiceOutcome outcome = InvoiceOutcome::Printed;
    QString printer; // empty for a preview
    QString batchName;
    QList<InvoiceFile> invoices;
};

// A batch whose outcome the history could not take during its run.
struct UnrecordedBatch {
    QString batchName;
    InvoiceOutcome outcome = InvoiceOutcome::Printed;

    bool operator==(const UnrecordedBatch&) const = default;
};

struct InvoiceRecord {
    qint64 id = 0;
    qint64 runId = 0;
    QDateTime recordedAt;
    InvoiceOutcome outcome = InvoiceOutcome::Printed;
    QString printer;
    QString batchName;
    InvoiceFile file;

    bool operator==(const InvoiceRecord&) const = default;
};

// Which invoices a query returns, newest first.
struct InvoiceQuery {
    // Kept when it is found, ASCII letters in any case, in the file path, the invoice number or the
    // invoice's fields: its number and code, seller, kind in words, date (as YYYY-MM-DD, or typed
    // "2024/5/20", "20240520" or "2024年5月20日" for the whole date) and total with tax as plain decimals; an
    // amount typed as money ("2,000", "¥2000.00") finds the invoices whose total or amount before tax is
    // that much. Empty: all.
    QString filter;
    qsizetype limit = -1; // at most this many; negative: no limit
};

} // namespace tessavo
