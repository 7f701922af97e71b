#pragma once

#include "imposition/PdfProcessingService.h"
#include "intake/QueuedFile.h"
#include "log/LogLine.h"

#include <QDateTime>
#include <QList>

#include <functional>

namespace tessavo {

class HistoryStore;

// What a run does with a file that changed after the intake read it: the intake's checks, made again on
// the content that would print. A file that now repeats another file of the list is left out with the
// intake's duplicate line; one whose content or invoice number was printed before is put to the
// question, as at the start of a run, and left out with "已跳过已打印的文件: " + name + " (" + when
// + ")" unless the answer is to print it. A history that cannot be asked leaves the file in.
class ChangedFileRecheck {
public:
    // Whether to print `name` again, printed before at `printedAt`. Empty: never.
    using ReprintQuestion = std::function<bool(const QString& name, const QDateTime& printedAt)>;

    // `files` (the run's list) and `history` (may be null) must outlive the run that uses check().
    ChangedFileRecheck(const QList<QueuedFilePtr>& files, HistoryStore* history, LogCallback log,
                       ReprintQuestion askReprint = {});

    // The engine's question, answered by this object, which must outlive the run.
    PdfProcessingService::ChangedFileCheck check() const;

private:
    static QCoro::Task<bool> recheck(const ChangedFileRecheck* self, QueuedFilePtr* file,
                                     InvoiceIdentity* now);

    const QList<QueuedFilePtr>& _files;
    HistoryStore* _history;
    LogCallback _log;
    ReprintQuestion _askReprint;
};

} // namespace tessavo
