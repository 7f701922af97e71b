#include "printing/BatchFolder.h"

#include "errors/FileSystemError.h"
#include "platform/FileSystem.h"
#include "protocol/NativePath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <filesystem>

namespace tessavo {

namespace fs = std::filesystem;

namespace {

// The entries of `folder` whose names are batch names, with their numbers; links not followed.
QList<std::pair<qsizetype, fs::directory_entry>> batchEntries(const QString& folder) {
    QList<std::pair<qsizetype, fs::directory_entry>> entries;
    std::error_code ec;
    for (fs::directory_iterator it(NativePath::fromQString(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        qsizetype number = 0;
        if (BatchFolder::isBatchName(NativePath::toQString(it->path().filename()), &number))
            entries.append({number, *it});
    }
    if (ec)
        throw FileSystemError(QStringLiteral("Directory listing failed"), folder,
                              QString::fromLocal8Bit(ec.message()));
    return entries;
}

// A hidden batch file of a run, with its run's token (".batch_3.pdf.0f3a9c21.part"), or its run's lock
// (".batch_run.0f3a9c21.lock").
const QRegularExpression& runFilePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^\\.batch_(?:[0-9]{1,9}\\.pdf\\.([0-9a-f]{8})\\.part|run\\.([0-9a-f]{8})\\.lock)$"));
    return pattern;
}

QString lockPath(const QString& folder, const QString& token) {
    return QDir(folder).filePath(QStringLiteral(".batch_run.%1.lock").arg(token));
}

// A lock that names no owner: a run killed between creating it and writing its process id leaves such a
// lock; a live run has written it within moments. Removed when it is.
bool isUnreadableOldLock(QLockFile& lock) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application))
        return false;
    const QFileInfo info(lock.fileName());
    if (!info.exists() || info.lastModified().secsTo(QDateTime::currentDateTime()) < 60)
        return false;
    return QFile::remove(lock.fileName());
}

} // namespace

BatchFolder::BatchFolder(QString folder)
    : _folder(std::move(folder)) {}

BatchFolder::~BatchFolder() {
    for (const QString& path : std::as_const(_written)) {
        try {
            FileSystem::removeNow(path);
        } catch (...) {
            // Nothing more to do about a hidden leftover than to leave it: the next run removes it.
        }
    }
}

void BatchFolder::claimToken() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString token =
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        auto lock = std::make_unique<QLockFile>(lockPath(_folder, token));
        // Held for the whole run, however long: only a dead owner makes it stale.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            _token = token;
            _lock = std::move(lock);
            return;
        }
    }
    throw FileSystemError(QStringLiteral("Cannot create file"), lockPath(_folder, QStringLiteral("*")),
                          QStringLiteral("no lock file could be created in the output folder"));
}

void BatchFolder::removeStaleParts() const {
    QHash<QString, bool> alive; // by token
    std::error_code ec;
    for (fs::directory_iterator it(NativePath::fromQString(_folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const QRegularExpressionMatch match =
            runFilePattern().match(NativePath::toQString(it->path().filename()));
        std::error_code typeError;
        if (!match.hasMatch() || it->is_symlink(typeError) || !it->is_regular_file(typeError))
            continue;
        const bool isPart = match.capturedLength(1) > 0;
        const QString token = isPart ? match.captured(1) : match.captured(2);
        if (token == _token)
            continue;
        auto known = alive.find(token);
        if (known == alive.end()) {
            // A run's lock that can be taken belongs to no live run: that run was killed (or, for files
            // without a lock, came before there were any). Taking a stale lock removes it, and letting
            // it go removes the file.
            QLockFile lock(lockPath(_folder, token));
            lock.setStaleLockTime(0);
            known = alive.insert(token, !lock.tryLock(0) && !isUnreadableOldLock(lock));
        }
        if (isPart && !*known) {
            try {
                FileSystem::removeNow(NativePath::toQString(it->path()));
            } catch (...) {
                // Left for a later run; it is hidden and no input.
            }
        }
    }
}

bool BatchFolder::isBatchName(const QString& fileName, qsizetype* number) {
    static const QRegularExpression pattern(QStringLiteral("^batch_([0-9]{1,9})\\.pdf$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (match.hasMatch() && number)
        *number = match.captured(1).toLongLong();
    return match.hasMatch();
}

QString BatchFolder::batchPath(qsizetype number) const {
    return QDir(_folder).filePath(QStringLiteral("batch_%1.pdf").arg(number));
}

void BatchFolder::prepare() {
    std::error_code ec;
    fs::create_directories(NativePath::fromQString(_folder), ec);
    if (ec || FileSystem::kindOfNow(_folder) != FileSystem::Kind::Folder)
        throw FileSystemError(QStringLiteral("Cannot create the output folder"), _folder,
                              ec ? QString::fromLocal8Bit(ec.message()) : QStringLiteral("not a folder"));
    _canonicalFolder = FileSystem::canonicalPath(_folder);
    claimToken();
    removeStaleParts();
    for (const auto& [number, entry] : batchEntries(_folder)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError))
            throw FileSystemError(QStringLiteral("A batch name in the output folder is taken by something "
                                                 "that is not a regular file (a link, a folder); move it away"),
                                  batchPath(number));
    }
}

bool BatchFolder::isOwnOutput(const QString& path) const {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (!isBatchName(slash < 0 ? path : path.mid(slash + 1)))
        return false;
    const QString canonical = FileSystem::canonicalPath(path);
    const QString folder = canonical.left(canonical.lastIndexOf(QLatin1Char('/')));
    return folder == (_canonicalFolder.isEmpty() ? FileSystem::canonicalPath(_folder) : _canonicalFolder);
}

void BatchFolder::add(const QByteArray& batch) {
    if (_token.isEmpty())
        claimToken();
    // Not ending in ".pdf": an interrupted run's leftover is no input either.
    const QString path =
        QDir(_folder).filePath(QStringLiteral(".batch_%1.pdf.%2.part").arg(_written.size() + 1).arg(_token));
    FileSystem::writeNewFileNow(path, batch);
    _written.append(path);
}

QStringList BatchFolder::commit() {
    QStringList committed;
    for (qsizetype i = 0; i < _written.size(); ++i) {
        FileSystem::renameNow(_written[i], batchPath(i + 1));
        committed.append(batchPath(i + 1));
    }
    _written.clear();
    for (const auto& [number, entry] : batchEntries(_folder)) {
        if (number > committed.size())
            FileSystem::removeNow(NativePath::toQString(entry.path()));
    }
    return committed;
}

} // namespace tessavo
