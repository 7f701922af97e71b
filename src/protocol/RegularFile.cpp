/*
 * Opens a user's path into the caller's QFile and refuses what is not a regular file. On POSIX
 * systems the path is opened as a bare descriptor, checked by fstat, and only then handed to the
 * QFile.
 */
#include "protocol/RegularFile.h"

#include "protocol/NativePath.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessavo {

bool RegularFile::open(QFile& file, const QString& path, QString* reason, bool* notRegular) {
    if (notRegular)
        *notRegular = false;
    const auto refuse = [&] {
        if (notRegular)
            *notRegular = true;
        *reason = QStringLiteral("not a regular file (a FIFO, device or socket)");
        file.close();
        return false;
    };
#ifdef _WIN32
    // Named pipes and devices live outside the file system's folders; a listed name is a file or a folder.
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    if (!QFileInfo(path).isFile())
        return refuse();
    return true;
#else
    // O_NONBLOCK makes the open of a FIFO without a writer return at once, O_NOCTTY keeps a
    // terminal from becoming the process's controlling one, and O_CLOEXEC keeps the descriptor out
    // of programs started later.
    const int fd =
        ::open(NativePath::toBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return refuse();
    }
    // On success the QFile owns the descriptor and closes it; until then each way out closes it by
    // hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = file.errorString();
        return false;
    }
    return true;
#endif
}

} // namespace tessavo
