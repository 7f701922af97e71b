/*
 * Carries one finished PDF either to the print service or into a new preview file, reporting its
 * steps through the caller's log callback. The public methods that start such work copy what it
 * needs to the heap and pass the raw pointer to a free coroutine, which takes ownership in its
 * first statement. runOutput picks the branch and turns an exception into a failure line, so
 * printBatch and previewBatch can simply throw; reachedOf narrows its result to a yes or no.
 * Looking up the default printer and reading the margins follow the same ownership pattern, and
 * fall back to an empty name or default margins.
 */
#include "printing/BatchOutput.h"

#include "platform/FileSystem.h"
#include "protocol/AppError.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QUrl>

namespace tessavo {

namespace {

// Everything one call needs, owned by its coroutine: the caller's arguments may be temporaries, and the
// BatchOutput may be gone before the task ends.
struct OutputCall {
    std::shared_ptr<PrintService> printService;
    std::shared_ptr<UrlLauncher> launcher;
    BatchOutput::TemporaryFolderLookup temporaryFolder;
    BatchOutput::PreviewFlagReader previewEnabled;
    BatchOutput::Clock clock;
    // May be empty. It is called when the print step begins, not when this struct is filled.
    BatchOutput::PrinterReader printer;
    QByteArray document;
    QString name;
    LogCallback log;

    void write(const QString& line) const {
        if (log)
            log(line);
    }
    void fail(const QString& reason) const {
        write(QStringLiteral("✗ 打印失败: ") + name + QStringLiteral(" - ") + reason);
    }
};

// Borrows both arguments from runOutput, whose coroutine frame holds them until this task has
// finished. An exception from the print service passes through to the handler there.
QCoro::Task<BatchOutput::Sent::Outcome> printBatch(const OutputCall* call, const QString& printer) {
    using Outcome = BatchOutput::Sent::Outcome;
    PrintRequest request;
    request.printer = printer;
    // The printer's queue shows this name: the user finds the batch there by the name the log gives it.
    request.jobName = call->name;
    const PrintOutcome outcome = co_await call->printService->printPdf(call->document, request);
    // Completion outranks doubt: a job flagged both unknown and completed falls through to the
    // success line.
    if (outcome.unknown && !outcome.completed) {
        call->write(QStringLiteral("⚠ 打印结果未知: ") + call->name +
                    QStringLiteral(" - 请查看打印机队列中的作业 ") + QString::number(outcome.jobId) +
                    QStringLiteral(": ") + outcome.reason);
        co_return Outcome::Unknown;
    }
    // A service that gives no reason still yields a readable line, because the fallback text takes
    // its place.
    if (!outcome.completed) {
        const QString reason = outcome.reason.isEmpty()
                                   ? QStringLiteral("the print system did not complete the job")
                                   : outcome.reason;
        call->fail(reason);
        co_return Outcome::NotReached;
    }
    call->write(QStringLiteral("✓ 打印成功: ") + call->name);
    co_return Outcome::Printed;
}

// Returning false leaves the caller's outcome at NotReached. The file is not deleted here in
// either case, since the application that was asked to open it reads it from disk.
QCoro::Task<bool> previewBatch(const OutputCall* call) {
    call->write(QStringLiteral("预览模式: 保存并打开文件..."));
    const QString folder = call->temporaryFolder();
    // A clock value of 5000 gives "preview_5000.pdf". Two previews in the same millisecond and
    // folder share that path, and the second then fails instead of replacing the first.
    const QString path =
        folder + QStringLiteral("/preview_") + QString::number(call->clock()) + QStringLiteral(".pdf");
    // The temporary folder may be shared with other users: never overwrite or follow what is there.
    co_await FileSystem::writeNewFile(path, call->document);
    const bool opened = co_await call->launcher->openUrl(QUrl::fromLocalFile(path));
    if (!opened) {
        call->write(QStringLiteral("错误: 无法打开文件 ") + path);
        co_return false;
    }
    call->write(QStringLiteral("✓ 预览文件已打开: ") + path);
    co_return true;
}

// Takes ownership of `raw` (async/Tasks.h, rule 2).
QCoro::Task<BatchOutput::Sent> runOutput(OutputCall* raw) {
    using Outcome = BatchOutput::Sent::Outcome;
    const std::unique_ptr<OutputCall> call(raw);
    std::exception_ptr error;
    BatchOutput::Sent sent;
    try {
        call->write(QStringLiteral("打印: ") + call->name);
        if (call->previewEnabled()) {
            if (co_await previewBatch(call.get()))
                sent.outcome = Outcome::Previewed;
        } else {
            // Not ?: on a QString: GCC 12 destroys such a temporary twice inside a coroutine.
            if (call->printer)
                sent.printer = call->printer();
            sent.outcome = co_await printBatch(call.get(), sent.printer);
        }
    } catch (...) {
        // `sent` keeps what it held before the throw: the outcome is still NotReached, but a
        // printer name already read stays, so the caller can tell which printer was tried.
        error = std::current_exception();
    }
    if (error) {
        try {
            call->fail(errorText(error));
        } catch (...) {
            // Only the log itself can fail here, and there is nowhere left to report that.
        }
    }
    co_return sent;
}

// An Unknown outcome counts as not reached here; a caller that must tell it from a failure uses
// send(). `raw` is only passed on, and runOutput frees it.
QCoro::Task<bool> reachedOf(OutputCall* raw) {
    const BatchOutput::Sent sent = co_await runOutput(raw);
    co_return sent.outcome == BatchOutput::Sent::Outcome::Printed ||
        sent.outcome == BatchOutput::Sent::Outcome::Previewed;
}

// Takes ownership of `raw` (async/Tasks.h, rule 2).
QCoro::Task<QString> defaultPrinterOf(std::shared_ptr<PrintService>* raw) {
    // The heap copy of the shared pointer keeps the print service alive across the wait, even if
    // the BatchOutput is destroyed meanwhile.
    const std::unique_ptr<std::shared_ptr<PrintService>> service(raw);
    try {
        const QList<SystemPrinter> printers = co_await (*service)->printers();
        for (const SystemPrinter& printer : printers) {
            if (printer.isDefault)
                co_return printer.name;
        }
    } catch (...) {
        // The print system cannot be asked: the run names no printer.
    }
    // Also reached when the list is empty or no printer in it is marked as the default.
    co_return QString();
}

struct MarginsCall {
    std::shared_ptr<PrintService> printService;
    QString printer;
    LogCallback log;
};

// A point is 1/72 inch and an inch 25.4 mm, so 12 points become 4.233… and print as "4.2".
QString millimetres(double points) {
    return QString::number(points * 25.4 / 72, 'f', 1);
}

// Takes ownership of `raw` (async/Tasks.h, rule 2).
QCoro::Task<Margins> readMargins(MarginsCall* raw) {
    const std::unique_ptr<MarginsCall> call(raw);
    std::exception_ptr error;
    Margins margins;
    try {
        if (call->printService)
            margins = co_await call->printService->printableMargins(call->printer);
    } catch (...) {
        error = std::current_exception();
    }
    // Without a log the result is the same as with one: an error still gives default margins, and
    // only the lines are dropped.
    if (!call->log)
        co_return error ? Margins() : margins;
    if (error) {
        call->log(QStringLiteral("⚠ 无法读取打印机的边距，不留边距: ") + errorText(error));
        co_return Margins();
    }
    call->log(QStringLiteral("打印边距: 上 ") + millimetres(margins.top) + QStringLiteral(" 下 ") +
              millimetres(margins.bottom) + QStringLiteral(" 左 ") + millimetres(margins.left) +
              QStringLiteral(" 右 ") + millimetres(margins.right) + QStringLiteral(" 毫米 (按打印机)"));
    co_return margins;
}

} // namespace

// An empty clock is replaced once here, so later calls need no test, while an empty printer reader
// is kept and tested at each use. The preview flag reader is called unchecked and must be set; so
// must the folder lookup if previews are made.
BatchOutput::BatchOutput(std::shared_ptr<PrintService> printService, std::shared_ptr<UrlLauncher> launcher,
                         TemporaryFolderLookup temporaryFolder, PreviewFlagReader previewEnabled, Clock clock,
                         PrinterReader printer)
    : _printService(std::move(printService))
    , _launcher(std::move(launcher))
    , _temporaryFolder(std::move(temporaryFolder))
    , _previewEnabled(std::move(previewEnabled))
    , _clock(clock ? std::move(clock) : Clock(&QDateTime::currentMSecsSinceEpoch))
    , _printer(std::move(printer)) {}

// A chosen name is returned as it is, without asking whether the system knows such a printer; the
// lookup runs only when the choice is empty.
QCoro::Task<QString> BatchOutput::printerInUse() const {
    const QString chosen = printer();
    if (!chosen.isEmpty() || !_printService)
        co_return chosen;
    // Nothing of this object is used after the wait.
    co_return co_await defaultPrinterOf(new std::shared_ptr<PrintService>(_printService));
}

QCoro::Task<Margins> BatchOutput::printerMargins(const LogCallback& log) const {
    return readMargins(new MarginsCall{_printService, printer(), log});
}

// Not a coroutine itself, so the copies are complete before any waiting starts. The braces fill
// OutputCall by position and must follow its field order.
QCoro::Task<bool> BatchOutput::output(const QByteArray& document, const QString& name,
                                      const LogCallback& log) const {
    return reachedOf(new OutputCall{_printService, _launcher, _temporaryFolder, _previewEnabled, _clock,
                                    _printer, document, name, log});
}

QCoro::Task<BatchOutput::Sent> BatchOutput::send(const QByteArray& document, const QString& name,
                                                 const LogCallback& log) const {
    return runOutput(new OutputCall{_printService, _launcher, _temporaryFolder, _previewEnabled, _clock,
                                    _printer, document, name, log});
}

} // namespace tessavo
