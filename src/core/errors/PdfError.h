#pragma once

#include "errors/AppError.h"

namespace tessavo {

// A PDF that cannot be opened, measured or rendered. The text names the file and the cause.
class PdfError : public AppErrorBase<PdfError> {
public:
    PdfError(QString cause, QString path)
        : _cause(std::move(cause))
        , _path(std::move(path)) {}

    const QString& cause() const { return _cause; }
    const QString& path() const { return _path; }
    QString text() const override {
        return QStringLiteral("PdfException: %1, path = '%2'").arg(_cause, _path);
    }

private:
    QString _cause;
    QString _path;
};

} // namespace tessavo
