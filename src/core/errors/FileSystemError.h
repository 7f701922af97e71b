#pragma once

#include "protocol/AppError.h"

namespace tessavo {

// A file that exists but cannot be read, written or decoded. The text names the path.
class FileSystemError : public AppErrorBase<FileSystemError> {
public:
    FileSystemError(QString description, QString path, QString osError = {})
        : _description(std::move(description))
        , _path(std::move(path))
        , _osError(std::move(osError)) {}

    const QString& path() const { return _path; }
    QString text() const override {
        QString t = QStringLiteral("FileSystemException: %1, path = '%2'").arg(_description, _path);
        if (!_osError.isEmpty())
            t += QStringLiteral(" (OS Error: %1)").arg(_osError);
        return t;
    }

private:
    QString _description;
    QString _path;
    QString _osError;
};

} // namespace tessavo
