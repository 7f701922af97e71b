#include "printing/BatchOutput.h"

#include "errors/AppError.h"
#include "platform/FileSystem.h"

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

QCoro::Task<bool> printBatch(const OutputCall* call) {
    const PrintRequest request;
    const PrintOutcome outcome = co_await call->printService->printPdf(call->document, request);
    if (!outcome.completed) {
        const QString reason = outcome.reason.isEmpty()
                                   ? QStringLiteral("the print system did not complete the job")
                                   : outcome.reason;
        call->fail(reason);
        co_return false;
    }
    call->write(QStringLiteral("✓ 打印成功: ") + call->name);
    co_return true;
}

QCoro::Task<bool> previewBatch(const OutputCall* call) {
    call->write(QStringLiteral("预览模式: 保存并打开文件..."));
    const QString folder = call->temporaryFolder();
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
QCoro::Task<bool> runOutput(OutputCall* raw) {
    const std::unique_ptr<OutputCall> call(raw);
    std::exception_ptr error;
    bool reached = false;
    try {
        call->write(QStringLiteral("打印: ") + call->name);
        if (call->previewEnabled()) {
            reached = co_await previewBatch(call.get());
        } else {
            reached = co_await printBatch(call.get());
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        try {
            call->fail(errorText(error));
        } catch (...) {
            // Only the log itself can fail here, and there is nowhere left to report that.
        }
    }
    co_return reached;
}

} // namespace

BatchOutput::BatchOutput(std::shared_ptr<PrintService> printService, std::shared_ptr<UrlLauncher> launcher,
                         TemporaryFolderLookup temporaryFolder, PreviewFlagReader previewEnabled, Clock clock)
    : _printService(std::move(printService))
    , _launcher(std::move(launcher))
    , _temporaryFolder(std::move(temporaryFolder))
    , _previewEnabled(std::move(previewEnabled))
    , _clock(clock ? std::move(clock) : Clock(&QDateTime::currentMSecsSinceEpoch)) {}

QCoro::Task<bool> BatchOutput::output(const QByteArray& document, const QString& name,
                                      const LogCallback& log) const {
    return runOutput(new OutputCall{_printService, _launcher, _temporaryFolder, _previewEnabled, _clock,
                                    document, name, log});
}

} // namespace tessavo
