#include "intake/PdfFileFinder.h"

#include "platform/NativePath.h"

#include <QtConcurrent>

#include <filesystem>
#include <system_error>
#include <vector>

namespace tessavo {

namespace fs = std::filesystem;

namespace {

PdfFileFinder::Failure listingFailure(const fs::path& folder, const std::error_code& ec) {
    const QString path = NativePath::toQString(folder);
    return {path, FileSystemError(QStringLiteral("Directory listing failed"), path,
                                  QStringLiteral("%1, errno = %2")
                                      .arg(QString::fromLocal8Bit(ec.message()))
                                      .arg(ec.value()))};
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
    const fs::path root = NativePath::fromQString(folder);
    open.emplace_back(fs::directory_iterator(root, ec), root);
    if (ec) {
        // Named as it was given: that is the folder the user knows.
        result.failures.append(listingFailure(root, ec));
        result.failures.back().folder = folder;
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
            // The rest of this folder is out of reach; its parent's listing goes on.
            result.failures.append(listingFailure(dir, ec));
            open.pop_back();
            continue;
        }
        // A link is a link, whatever it points to. The listing tells each entry's type, so for all but
        // links these questions cost no system call; a link is never asked past is_symlink.
        if (entry.is_symlink(ec) || ec)
            continue; // a link, or an entry that vanished between listing and looking
        if (entry.is_regular_file(ec)) {
            // Most entries of a large tree are not PDF files: look at the name's ending before building
            // a QString of the whole path.
            if (hasPdfEnding(entry.path().native()))
                result.found.append(NativePath::toQString(entry.path()));
        } else if (entry.is_directory(ec)) {
            fs::directory_iterator sub(entry.path(), ec);
            if (ec)
                result.failures.append(listingFailure(entry.path(), ec));
            else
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

} // namespace tessavo
