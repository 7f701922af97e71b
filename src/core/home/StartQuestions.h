#pragma once

#include <QString>
#include <QStringList>

namespace tessavo {

// What the start policy asks the user before a run, in the order it asks. The window answers with its
// dialogs; a test answers as it likes. Each question is asked at most once a start.
class StartQuestions {
public:
    virtual ~StartQuestions() = default;

    // Files of the list that cannot be read: the run would end at the first of them.
    enum class UnreadableAnswer { RemoveAndStart, Cancel };
    virtual UnreadableAnswer askUnreadable(const QStringList& names) = 0;

    // The print history's file is damaged: every run would print unrecorded until it is replaced.
    enum class DamagedHistoryAnswer { StartNew, PrintUnrecorded, Cancel };
    virtual DamagedHistoryAnswer askDamagedHistory(const QString& path) = 0;

    // Files printed before, each named with when ("a.pdf (已打印 12-10 14:32)").
    enum class PrintedBeforeAnswer { Skip, PrintAnyway, Cancel };
    virtual PrintedBeforeAnswer askPrintedBefore(const QStringList& files) = 0;

    // The run would print more sheets than PageLimits::askAboveSheets.
    enum class ManySheetsAnswer { Start, Cancel };
    virtual ManySheetsAnswer askManySheets(qsizetype sheets) = 0;

    // The printer cannot take jobs (none, stopped, not accepting), in the print system's words.
    enum class PrinterProblemAnswer { Preview, Cancel };
    virtual PrinterProblemAnswer askPrinterProblem(const QString& problem) = 0;
};

} // namespace tessavo
