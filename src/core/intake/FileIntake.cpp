#include "intake/FileIntake.h"

#include "intake/PdfFileFinder.h"
#include "platform/FileSystem.h"

#include <QCoro/QCoroFuture>

namespace tessavo {

FileIntake::FileIntake(QList<QueuedFilePtr>& files, Rules rules, LogCallback log)
    : _files(files)
    , _rules(std::move(rules))
    , _log(std::move(log)) {
    _known.reserve(_files.size());
    for (const QueuedFilePtr& file : std::as_const(_files))
        _known.insert(keyOf(file->path()));
}

QString FileIntake::keyOf(const QString& path) const {
    return _rules.sameFileOnce ? FileSystem::canonicalPath(path) : path;
}

void FileIntake::offer(const QString& path, Counts& counts) {
    if (_rules.excluded && _rules.excluded(path))
        return;
    if (_files.size() >= _rules.maxFileCount()) {
        ++counts.ignored;
        return;
    }
    const QString key = keyOf(path);
    if (_known.contains(key)) {
        ++counts.duplicates;
        return;
    }
    _files.append(makeQueuedFile(path));
    _known.insert(key);
    ++counts.added;
}

QCoro::Task<FileIntake::Counts> FileIntake::take(const QStringList& paths) {
    Counts counts;
    for (const QString& path : paths) {
        if (_files.size() >= _rules.maxFileCount()) {
            ++counts.ignored;
            continue;
        }
        const FileSystem::Kind kind = co_await FileSystem::kindOf(path);
        if (kind == FileSystem::Kind::File) {
            if (PdfFileFinder::hasPdfName(path))
                offer(path, counts);
        } else if (kind == FileSystem::Kind::Folder) {
            const QStringList found = co_await _findPdfFilesInDirectory(path);
            for (const QString& foundPath : found)
                offer(foundPath, counts);
        }
    }
    co_return counts;
}

QCoro::Task<QStringList> FileIntake::_findPdfFilesInDirectory(const QString& path) {
    const PdfFileFinder::Result result = co_await PdfFileFinder::search(path);
    if (_log) {
        for (const PdfFileFinder::Failure& failure : result.failures)
            _log(QStringLiteral("错误: 无法读取目录 ") + failure.folder + QStringLiteral(" - ") +
                 failure.error.text());
    }
    co_return result.found;
}

QStringList FileIntake::summary(const Counts& counts, qsizetype total, qint64 maxFileCount) {
    QStringList lines;
    if (counts.added > 0)
        lines.append(QStringLiteral("已添加 %1 个新文件 (总计: %2 个)").arg(counts.added).arg(total));
    if (counts.duplicates > 0)
        lines.append(QStringLiteral("跳过 %1 个重复文件").arg(counts.duplicates));
    if (counts.ignored > 0)
        lines.append(QStringLiteral("已达到文件上限 (%1)，忽略 %2 个文件").arg(maxFileCount).arg(counts.ignored));
    if (lines.isEmpty())
        lines.append(QStringLiteral("未找到 PDF 文件"));
    return lines;
}

} // namespace tessavo
