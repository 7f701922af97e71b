#include "intake/FileIntake.h"

#include "intake/PdfFileFinder.h"
#include "invoices/DuplicateCheck.h"
#include "platform/FileSystem.h"
#include "workers/PdfReadCache.h"
#include "workers/PdfWorkerPool.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace tessavo {

namespace {

// Files whose identities are being found while an earlier one is offered: enough to keep every worker
// busy, few enough that a list that fills up wastes little work.
constexpr qsizetype identitiesAhead = 16;

} // namespace

FileIntake::FileIntake(QList<QueuedFilePtr>& files, Rules rules, LogCallback log)
    : FileIntake(
          files, [&files](const QueuedFilePtr& file) { files.append(file); }, std::move(rules),
          std::move(log)) {}

FileIntake::FileIntake(const QList<QueuedFilePtr>& files, std::function<void(const QueuedFilePtr&)> append,
                       Rules rules, LogCallback log)
    : _files(files)
    , _append(std::move(append))
    , _rules(std::move(rules))
    , _log(std::move(log)) {
    _known.reserve(_files.size());
    for (const QueuedFilePtr& file : std::as_const(_files))
        _remember(file->path());
}

void FileIntake::_remember(const QString& path) {
    // Most paths are their own key: the list's copy of the text serves, rather than one more of each.
    const QString key = keyOf(path);
    _known.insert(key == path ? path : key);
}

FileIntake::~FileIntake() {
    stopReadings(_reading.begin(), _reading.end());
}

void FileIntake::stopReadings(std::deque<Reading>::iterator from, std::deque<Reading>::iterator to) {
    for (auto reading = from; reading != to; ++reading)
        reading->stop->store(true);
}

QString FileIntake::keyOf(const QString& path) const {
    return _rules.sameFileOnce ? FileSystem::canonicalPath(path) : path;
}

bool FileIntake::isCandidate(const QString& path) const {
    return !(_rules.excluded && _rules.excluded(path)) && !_known.contains(keyOf(path));
}

void FileIntake::planIdentities(const QStringList& paths) {
    if (!_rules.identifyWith)
        return;
    QStringList planned;
    for (const QString& path : paths) {
        if (isCandidate(path))
            planned.append(path);
    }
    _planned = planned + _planned;
}

QCoro::Task<InvoiceIdentity> FileIntake::identityOf(const QString& path) {
    const auto asked = std::find_if(_reading.begin(), _reading.end(),
                                    [&path](const Reading& reading) { return reading.path == path; });
    if (asked != _reading.end()) {
        stopReadings(_reading.begin(), asked);
        _reading.erase(_reading.begin(), asked);
    } else if (const qsizetype at = _planned.indexOf(path); at >= 0) {
        // Files planned before it were passed by (a folder's files come first): those already asked
        // for stop and finish unawaited.
        stopReadings(_reading.begin(), _reading.end());
        _reading.clear();
        _planned.remove(0, at);
    } else {
        co_return co_await InvoiceIdentity::ofFile(*_rules.identifyWith, path);
    }
    while (qsizetype(_reading.size()) <= identitiesAhead && !_planned.isEmpty()) {
        const QString next = _planned.takeFirst();
        auto stop = std::make_shared<std::atomic<bool>>(false);
        _reading.push_back({next, InvoiceIdentity::ofFile(*_rules.identifyWith, next, stop), stop});
    }
    QCoro::Task<InvoiceIdentity> reading = std::move(_reading.front().identity);
    _reading.pop_front();
    co_return co_await reading;
}

QCoro::Task<> FileIntake::offer(const QString& path, Counts& counts) {
    if (_rules.excluded && _rules.excluded(path))
        co_return;
    if (_files.size() >= _rules.maxFileCount()) {
        ++counts.ignored;
        co_return;
    }
    if (_known.contains(keyOf(path))) {
        ++counts.duplicates;
        co_return;
    }
    InvoiceIdentity identity;
    if (_rules.identifyWith) {
        identity = co_await identityOf(path);
        // The list may have changed while the file was read.
        if (_files.size() >= _rules.maxFileCount()) {
            ++counts.ignored;
            co_return;
        }
        const QString key = keyOf(path);
        if (_known.contains(key)) {
            ++counts.duplicates;
            co_return;
        }
        // Against the list as it is now: a file removed meanwhile is no longer repeated.
        syncListed();
        if (const std::optional<Duplicate> duplicate = _listed.find(identity)) {
            if (_log)
                _log(DuplicateCheck::line(QueuedFile(path).displayName(), *duplicate));
            ++counts.duplicates;
            // No run will take its page: kept, it would only hold the room of a page ahead.
            _rules.identifyWith->reads().forget(path);
            co_return;
        }
    }
    _append(makeQueuedFile(path, identity));
    _remember(path);
    ++counts.added;
    if (_rules.identifyWith && _listedSize == _files.size() - 1) {
        _listed.add(_files.last()->displayName(), identity);
        _listedSize = _files.size();
        _listedLast = _files.last();
    }
}

void FileIntake::syncListed() {
    // The list only grows at its end while nothing else touches it: the same size and the same last
    // entry mean the same entries.
    if (_listedSize == _files.size() && (_files.isEmpty() || _files.last() == _listedLast))
        return;
    _listed.clear();
    for (const QueuedFilePtr& file : std::as_const(_files))
        _listed.add(file->displayName(), file->identity());
    _listedSize = _files.size();
    _listedLast = _files.isEmpty() ? nullptr : _files.last();
}

QCoro::Task<FileIntake::Counts> FileIntake::take(const QStringList& paths) {
    Counts counts;
    QStringList named;
    for (const QString& path : paths) {
        if (PdfFileFinder::hasPdfName(path))
            named.append(path);
    }
    planIdentities(named);
    for (const QString& path : paths) {
        if (_files.size() >= _rules.maxFileCount()) {
            ++counts.ignored;
            continue;
        }
        const FileSystem::Kind kind = co_await FileSystem::kindOf(path);
        if (kind == FileSystem::Kind::File) {
            if (PdfFileFinder::hasPdfName(path))
                co_await offer(path, counts);
        } else if (kind == FileSystem::Kind::Folder) {
            const QStringList found = co_await _findPdfFilesInDirectory(path);
            planIdentities(found);
            for (const QString& foundPath : found)
                co_await offer(foundPath, counts);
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
        lines.append(
            QStringLiteral("已达到文件上限 (%1)，忽略 %2 个文件").arg(maxFileCount).arg(counts.ignored));
    if (lines.isEmpty())
        lines.append(QStringLiteral("未找到 PDF 文件"));
    return lines;
}

} // namespace tessavo
