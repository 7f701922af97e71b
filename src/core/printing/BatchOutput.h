#pragma once

#include "printing/PrintService.h"
#include "platform/UrlLauncher.h"
#include "log/LogLine.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tessavo {

// Sends one batch document to its destination: the default printer, or in preview mode a new file in the
// temporary folder opened with the system's PDF application. Every outcome goes to the log; nothing is
// thrown. Used by the home screen (its _printPdfData) and by tessavo-impose --print.
class BatchOutput {
public:
    // The temporary folder without a trailing separator; throws an AppError when there is none.
    using TemporaryFolderLookup = std::function<QString()>;
    using PreviewFlagReader = std::function<bool()>;
    // Milliseconds since 1970-01-01 00:00 UTC.
    using Clock = std::function<qint64()>;

    // An empty clock reads the system's. The print service is used in print mode only, the launcher and
    // the folder lookup in preview mode only.
    BatchOutput(std::shared_ptr<PrintService> printService, std::shared_ptr<UrlLauncher> launcher,
                TemporaryFolderLookup temporaryFolder, PreviewFlagReader previewEnabled, Clock clock = {});

    // Logs "打印: " + name, reads the preview flag, then:
    // - print mode: prints with the default PrintRequest and waits for the job's end; "✓ 打印成功: " + name
    //   only when the print service reports the job completed, else "✗ 打印失败: " + name + " - " + reason;
    // - preview mode: "预览模式: 保存并打开文件...", writes the document to a file created anew at
    //   folder + "/preview_" + ms + ".pdf" (an existing file or link there is a failure, never overwritten
    //   or followed), asks the launcher to open its file URL, then "✓ 预览文件已打开: " + path, or
    //   "错误: 无法打开文件 " + path when the launcher says no.
    // Any error: "✗ 打印失败: " + name + " - " + its text. Completes with true when the batch was printed
    // or its preview opened. The arguments are copied before the first suspension, and the task does not
    // need this object to outlive it.
    QCoro::Task<bool> output(const QByteArray& document, const QString& name, const LogCallback& log) const;

private:
    std::shared_ptr<PrintService> _printService;
    std::shared_ptr<UrlLauncher> _launcher;
    TemporaryFolderLookup _temporaryFolder;
    PreviewFlagReader _previewEnabled;
    Clock _clock;
};

} // namespace tessavo
