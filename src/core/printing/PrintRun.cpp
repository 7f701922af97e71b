#include "printing/PrintRun.h"

#include "errors/AppError.h"
#include "printing/BatchOutput.h"
#include "engine/PdfProcessingService.h"

#include <QCoroTimer>
#include <QTimer>

#include <memory>

namespace tessavo {

namespace {

// The working state of one run, owned by its coroutine so that the caller's log callback may be a
// temporary.
struct RunCall {
    const QList<QueuedFilePtr>& files;
    qint64 batchPageLimit;
    const PdfProcessingService& engine;
    const BatchOutput& output;
    LogCallback log;
    std::chrono::milliseconds pause;

    void write(const QString& line) const {
        if (log)
            log(line);
    }
};

// QCoro::sleepFor's coarse timer may fire up to 5 % early; the pause is the printer's minimum. A plain
// integer parameter (async/Tasks.h, rule 2).
QCoro::Task<> pauseFor(qint64 ms) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(int(ms));
    co_await timer;
}

// Sub-steps of one batch; an error here is the run's to report, since the output step reports its own.
QCoro::Task<bool> outputBatch(const RunCall* call, const QByteArray* batch, qsizetype number,
                              qsizetype count) {
    call->write(QStringLiteral("\n打印批次 ") + QString::number(number) + QLatin1Char('/') +
                QString::number(count) + QStringLiteral("..."));
    const QString name = QStringLiteral("批次_") + QString::number(number);
    const bool reached = co_await call->output.output(*batch, name, call->log);
    if (number < count) {
        call->write(QStringLiteral("等待 5 秒以保护打印机..."));
        co_await pauseFor(call->pause.count());
    }
    co_return reached;
}

// Takes ownership of `raw` (async/Tasks.h, rule 2).
QCoro::Task<PrintRun::Result> runPrint(RunCall* raw) {
    const std::unique_ptr<RunCall> call(raw);
    call->write(QStringLiteral("开始处理 ") + QString::number(call->files.size()) +
                QStringLiteral(" 个文件..."));

    QList<QByteArray> batches;
    std::exception_ptr engineError;
    try {
        batches = co_await call->engine.batchProcessFiles(call->files, call->batchPageLimit, call->log);
    } catch (...) {
        engineError = std::current_exception();
    }
    if (engineError) {
        // The engine logs nothing about its own failure; without this line the run would end in silence.
        call->write(QStringLiteral("✗ 处理失败: ") + errorText(engineError));
        std::rethrow_exception(engineError);
    }

    PrintRun::Result result;
    result.batchCount = batches.size();
    call->write(QStringLiteral("\n生成了 ") + QString::number(batches.size()) + QStringLiteral(" 个批次"));
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const qsizetype number = i + 1;
        std::exception_ptr error;
        bool reached = false;
        try {
            reached = co_await outputBatch(call.get(), &batches.at(i), number, batches.size());
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            call->write(QStringLiteral("批次 ") + QString::number(number) + QStringLiteral(" 打印失败: ") +
                        errorText(error));
        if (!reached)
            ++result.failedCount;
    }
    call->write(QStringLiteral("\n✓ 全部完成!"));
    co_return result;
}

} // namespace

QCoro::Task<PrintRun::Result> PrintRun::run(const QList<QueuedFilePtr>& files, qint64 batchPageLimit,
                                            const PdfProcessingService& engine, const BatchOutput& output,
                                            const LogCallback& log) const {
    return runPrint(new RunCall{files, batchPageLimit, engine, output, log, _pause});
}

} // namespace tessavo
