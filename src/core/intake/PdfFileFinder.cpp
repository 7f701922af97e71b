#include "intake/PdfFileFinder.h"

#include "app/AppDefaults.h"
#include "intake/NaturalOrder.h"
#include "protocol/NativePath.h"

#include <QtConcurrent>

#include <algorithm>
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
bool hasInvoiceEnding(const std::basic_string<Char>& name) {
    const auto lower = [](Char c) { return c >= 'A' && c <= 'Z' ? Char(c - 'A' + 'a') : c; };
    for (const QLatin1String ending : AppDefaults::invoiceEndings) {
        const std::size_t length = std::size_t(ending.size());
        if (name.size() < length)
            continue;
        const Char* end = name.data() + name.size() - length;
        std::size_t i = 0;
        while (i < length && lower(end[i]) == Char(ending[qsizetype(i)].toLatin1()))
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

struct Named {
    QString name; // the file name, for the order
    fs::path path;
};

void sortNaturally(std::vector<Named>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const Named& a, const Named& b) { return naturalLess(a.name, b.name); });
}

PdfFileFinder::Result searchNow(const QString& folder) {
    PdfFileFinder::Result result;
    // A stack of work instead of recursion, so that a deep tree cannot exhaust the stack: a folder to
    // list, or the files of a listed folder, taken once its subfolders are done.
    struct Work {
        fs::path folder;              // to list, when `files` is empty
        std::vector<Named> files = {}; // found, to take in this order
    };
    std::vector<Work> stack;
    stack.push_back({NativePath::fromQString(folder)});
    bool root = true;
    while (!stack.empty()) {
        Work work = std::move(stack.back());
        stack.pop_back();
        if (!work.files.empty()) {
            for (const Named& file : work.files)
                result.found.append(NativePath::toQString(file.path));
            continue;
        }
        std::error_code ec;
        fs::directory_iterator it(work.folder, ec);
        if (ec) {
            result.failures.append(listingFailure(work.folder, ec));
            if (root) // named as it was given: that is the folder the user knows
                result.failures.back().folder = folder;
            root = false;
            continue;
        }
        root = false;
        std::vector<Named> files;
        std::vector<Named> folders;
        // A link is a link, whatever it points to. The listing tells each entry's type, so for all but
        // links these questions cost no system call; a link is never asked past is_symlink. An entry
        // that vanished between listing and looking is passed over.
        const auto consider = [&files, &folders](const fs::directory_entry& entry) {
            std::error_code typeError;
            if (entry.is_symlink(typeError) || typeError)
                return;
            if (entry.is_regular_file(typeError)) {
                // Most entries of a large tree are not invoices: look at the name's ending before
                // building a QString of it.
                if (hasInvoiceEnding(entry.path().native()))
                    files.push_back({NativePath::toQString(entry.path().filename()), entry.path()});
            } else if (entry.is_directory(typeError)) {
                folders.push_back({NativePath::toQString(entry.path().filename()), entry.path()});
            }
        };
        while (!ec && it != fs::directory_iterator()) {
            consider(*it);
            it.increment(ec);
        }
        if (ec) // the rest of this folder is out of reach; what was listed is kept
            result.failures.append(listingFailure(work.folder, ec));
        // As Explorer lists a folder: its subfolders, then its files, each in natural order.
        sortNaturally(files);
        sortNaturally(folders);
        if (!files.empty())
            stack.push_back({{}, std::move(files)});
        for (auto f = folders.rbegin(); f != folders.rend(); ++f)
            stack.push_back({std::move(f->path)});
    }
    return result;
}

} // namespace

bool PdfFileFinder::hasPdfName(const QString& path) {
    for (const QLatin1String ending : AppDefaults::invoiceEndings) {
        if (path.endsWith(ending, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QFuture<PdfFileFinder::Result> PdfFileFinder::search(const QString& folder) {
    return QtConcurrent::run([folder] { return searchNow(folder); });
}

} // namespace tessavo
