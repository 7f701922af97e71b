#include "printing/BatchFolder.h"

#include "errors/FileSystemError.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

#include <QDir>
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

} // namespace

BatchFolder::BatchFolder(QString folder)
    : _folder(std::move(folder)) {}

BatchFolder::~BatchFolder() {
    for (const QString& path : std::as_const(_written)) {
        try {
            FileSystem::removeNow(path);
        } catch (...) {
            // Nothing more to do about a hidden leftover than to leave it.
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
    const qsizetype number = _written.size() + 1;
    // A name nobody else uses, not ending in ".pdf": an interrupted run's leftover is no input either.
    for (int attempt = 0;; ++attempt) {
        const QString path = QDir(_folder).filePath(QStringLiteral(".batch_%1.pdf.%2.part")
                                                        .arg(number)
                                                        .arg(QRandomGenerator::global()->generate(), 8, 16,
                                                             QLatin1Char('0')));
        if (FileSystem::kindOfNow(path) != FileSystem::Kind::Missing && attempt < 8)
            continue;
        FileSystem::writeNewFileNow(path, batch);
        _written.append(path);
        return;
    }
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
