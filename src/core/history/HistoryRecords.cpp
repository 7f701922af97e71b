/*
 * Translates run modes and invoice outcomes into fixed keywords and into the words people see, and
 * reads the keywords back. Reading back compares against keyword() itself, so the two directions
 * share one spelling.
 */
#include "history/HistoryRecords.h"

namespace tessavo {

QString keyword(RunMode mode) {
    return mode == RunMode::Print ? QStringLiteral("print") : QStringLiteral("preview");
}

QString keyword(InvoiceOutcome outcome) {
    switch (outcome) {
    case InvoiceOutcome::Printed:
        return QStringLiteral("printed");
    case InvoiceOutcome::Failed:
        return QStringLiteral("failed");
    case InvoiceOutcome::Unknown:
        return QStringLiteral("unknown");
    // Preview leaves the switch for the return below it, which gives the function a result on
    // every path.
    case InvoiceOutcome::Preview:
        break;
    }
    return QStringLiteral("preview");
}

QString shownWords(InvoiceOutcome outcome) {
    switch (outcome) {
    case InvoiceOutcome::Printed:
        return QStringLiteral("已打印");
    case InvoiceOutcome::Failed:
        return QStringLiteral("失败");
    case InvoiceOutcome::Unknown:
        return QStringLiteral("未知");
    case InvoiceOutcome::Preview:
        break;
    }
    return QStringLiteral("预览");
}

QString shownWords(RunMode mode) {
    return mode == RunMode::Print ? QStringLiteral("打印") : QStringLiteral("预览");
}

QString printedLabel(const QDateTime& printedAt) {
    return QStringLiteral("已打印 ") + printedAt.toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
}

std::optional<RunMode> runModeFromKeyword(const QString& word) {
    // The match is exact and case-sensitive: "print" gives Print, while "Print" or an empty word
    // gives nullopt.
    for (const RunMode mode : {RunMode::Print, RunMode::Preview}) {
        if (keyword(mode) == word)
            return mode;
    }
    return std::nullopt;
}

std::optional<InvoiceOutcome> invoiceOutcomeFromKeyword(const QString& word) {
    // An outcome added to the enum must be listed here too, or its keyword is written but not
    // recognised when read.
    for (const InvoiceOutcome outcome : {InvoiceOutcome::Printed, InvoiceOutcome::Failed,
                                         InvoiceOutcome::Preview, InvoiceOutcome::Unknown}) {
        if (keyword(outcome) == word)
            return outcome;
    }
    return std::nullopt;
}

} // namespace tessavo
