#include "intake/PdfFileFinder.h"

#include "errors/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent>

#include <filesystem>
#include <system_error>
#include <vector>

namespace tessavo {

namespace fs = std::filesystem;

namespace {

fs::path toNativePath(const QString& path) {
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromNativePath(const fs::path& path) {
#ifdef _WIN32
    // Qt hands paths out with "/" everywhere; listings should look the same as chooser paths.
    return QDir::fromNativeSeparators(QString::fromStdWString(path.native()));
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

FileSystemError listingError(const fs::path& folder, const std::error_code& ec) {
    return FileSystemError(
        QStringLiteral("Directory listing failed"), fromNativePath(folder),
        QStringLiteral("%1, errno = %2").arg(QString::fromStdString(ec.message())).arg(ec.value()));
}

template <typename Char>
bool hasPdfEnding(const std::basic_string<Char>& name) {
    if (name.size() < 4)
        return false;
    const Char* end = name.data() + name.size() - 4;
    const auto lower = [](Char c) { return c >= 'A' && c <= 'Z' ? Char(c - 'A' + 'a') : c; };
    return end[0] == '.' && lower(end[1]) == 'p' && lower(end[2]) == 'd' && lower(end[3]) == 'f';
}

PdfFileFinder::Result searchNow(const QString& folder) {
    PdfFileFinder::Result result;
    // One open iterator per folder level instead of recursion: a deep tree cannot exhaust the stack,
    // and a failure is known to belong to the folder whose iterator reported it.
    std::vector<std::pair<fs::directory_iterator, fs::path>> open;
    std::error_code ec;
    const fs::path root = toNativePath(folder);
    open.emplace_back(fs::directory_iterator(root, ec), root);
    if (ec) {
        result.error = listingError(root, ec);
        return result;
    }
    while (!open.empty()) {
        auto& [it, dir] = open.back();
        if (it == fs::directory_iterator()) {
            open.pop_back();
            continue;
        }
        const fs::directory_entry entry = *it;
        it.increment(ec);
        if (ec) {
            result.error = listingError(dir, ec);
            return result;
        }
        // A link is a link, whatever it points to. The listing tells each entry's type, so for all but
        // links these questions cost no system call; a link is never asked past is_symlink.
        if (entry.is_symlink(ec) || ec)
            continue; // a link, or an entry that vanished between listing and looking
        if (entry.is_regular_file(ec)) {
            // Most entries of a large tree are not PDF files: look at the name's ending before building
            // a QString of the whole path.
            if (hasPdfEnding(entry.path().native()))
                result.found.append(fromNativePath(entry.path()));
        } else if (entry.is_directory(ec)) {
            fs::directory_iterator sub(entry.path(), ec);
            if (ec) {
                result.error = listingError(entry.path(), ec);
                return result;
            }
            open.emplace_back(std::move(sub), entry.path());
        }
    }
    return result;
}

} // namespace

bool PdfFileFinder::hasPdfName(const QString& path) {
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QFuture<PdfFileFinder::Result> PdfFileFinder::search(const QString& folder) {
    return QtConcurrent::run([folder] { return searchNow(folder); });
}

QFuture<QStringList> PdfFileFinder::find(const QString& folder) {
    return QtConcurrent::run([folder] {
        Result result = searchNow(folder);
        if (result.error)
            result.error->raise();
        return result.found;
    });
}

} // namespace tessavo
