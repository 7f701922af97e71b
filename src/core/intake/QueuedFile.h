#pragma once

#include <QString>

#include <memory>

namespace tessavo {

// A file waiting in the print list. It carries its path exactly as the chooser, the drop or the folder
// listing gave it; nothing is normalised. Selection and removal compare handles (QueuedFilePtr), not paths.
class QueuedFile {
public:
    explicit QueuedFile(QString path)
        : _path(std::move(path)) {}

    const QString& path() const { return _path; }

    // The text after the last "/", or the whole path when it holds none: a path written with
    // backslashes only is shown whole.
    QString displayName() const;

private:
    QString _path;
};

using QueuedFilePtr = std::shared_ptr<const QueuedFile>;

inline QueuedFilePtr makeQueuedFile(const QString& path) {
    return std::make_shared<const QueuedFile>(path);
}

} // namespace tessavo
