#include "intake/PdfFileFinder.h"

#include "errors/FileSystemError.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QtConcurrent>

namespace tessavo {

bool PdfFileFinder::hasPdfName(const QString& path) {
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QFuture<QStringList> PdfFileFinder::find(const QString& folder) {
    return QtConcurrent::run([folder] {
        const QFileInfo info(folder);
        if (!info.isDir() || !info.isReadable())
            throw FileSystemError(QStringLiteral("Directory listing failed"), folder);
        QStringList found;
        // Without FollowSymlinks the iterator does not descend into linked folders; linked files are
        // skipped below.
        QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo entry = it.fileInfo();
            if (!entry.isSymLink() && entry.isFile() && hasPdfName(path))
                found.append(path);
        }
        return found;
    });
}

} // namespace tessavo
