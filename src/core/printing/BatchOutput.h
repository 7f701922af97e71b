#pragma once

#include "log/LogLine.h"
#include "platform/UrlLauncher.h"
#include "printing/PrintService.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tessavo {

// Sends one batch document to its destination: the chosen printer (the system's default unless one is
// chosen), or in preview mode a new file in the temporary folder opened with the system's PDF application.
// Every outcome goes to the log; nothing is thrown. Used by the home screen (its _printPdfData) and by
// tessavo-impose --print.
class BatchOutput {
public:
    // The temporary folder without a trailing separator; throws an AppError when there is none.
    using TemporaryFolderLookup = std::function<QString()>;
    using PreviewFlagReader = std::function<bool()>;
    // Milliseconds since 1970-01-01 00:00 UTC.
    using Clock = std::function<qint64()>;
    // The printer's name as PrintRequest::printer takes it; empty: the system's default printer.
    using PrinterReader = std::function<QString()>;

    // How a batch went out, and where: the printer it was sent to (empty: the default), for a preview none.
    struct Sent {
        enum class Outcome { NotReached, Printed, Previewed, Unknown };
        Outcome outcome = Outcome::NotReached;
        QString printer;
    };

    // An empty clock reads the system's; an empty printer reader sends to the default printer. The print
    // service is used in print mode only, the launcher and the folder lookup in preview mode only.
    BatchOutput(std::shared_ptr<PrintService> printService, std::shared_ptr<UrlLauncher> launcher,
                TemporaryFolderLookup temporaryFolder, PreviewFlagReader previewEnabled, Clock clock = {},
                PrinterReader printer = {});

    bool previewEnabled() const { return _previewEnabled(); }
    // The printer chosen now; empty: the default.
    QString printer() const { return _printer ? _printer() : QString(); }
    // The name of the printer batches go to now: the chosen one, or the default printer as the print service
    // lists it; empty when there is no print service, no default, or the print system cannot be asked.
    // Never fails.
    QCoro::Task<QString> printerInUse() const;
    // The edges the chosen printer cannot print on, as the print service reports them, logged as
    // "打印边距: 上 4.2 下 4.2 左 4.2 右 4.2 毫米 (按打印机)". When they cannot be read: none, after the line
    // "⚠ 无法读取打印机的边距，不留边距: " + why. Never fails; the task does not need this object to
    // outlive it.
    QCoro::Task<Margins> printerMargins(const LogCallback& log) const;

    // Logs "打印: " + name, reads the preview flag, then:
    // - print mode: prints with the default PrintRequest on the chosen printer, read now, the job named
    //   `name`, and waits for the job's end; "✓ 打印成功: " + name
    //   only when the print service reports the job completed;
    //   "⚠ 打印结果未知: " + name + " - 请查看打印机队列中的作业 " + job id + ": " + reason
    //   when it cannot tell how the job ended (the outcome Unknown); else "✗ 打印失败: " + name + " - " +
    //   reason;
    // - preview mode: "预览模式: 保存并打开文件...", writes the document to a file created anew at
    //   folder + "/preview_" + ms + ".pdf" (an existing file or link there is a failure, never overwritten
    //   or followed), asks the launcher to open its file URL, then "✓ 预览文件已打开: " + path, or
    //   "错误: 无法打开文件 " + path when the launcher says no.
    // Any error: "✗ 打印失败: " + name + " - " + its text. Completes with true when the batch was printed
    // or its preview opened (not when its end is unknown). The arguments are copied before the first
    // suspension, and the task does not need this object to outlive it.
    QCoro::Task<bool> output(const QByteArray& document, const QString& name, const LogCallback& log) const;
    // The same step, telling how the batch went out and to which printer.
    QCoro::Task<Sent> send(const QByteArray& document, const QString& name, const LogCallback& log) const;

private:
    std::shared_ptr<PrintService> _printService;
    std::shared_ptr<UrlLauncher> _launcher;
    TemporaryFolderLookup _temporaryFolder;
    PreviewFlagReader _previewEnabled;
    Clock _clock;
    PrinterReader _printer;
};

} // namespace tessavo
