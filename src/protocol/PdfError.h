#pragma once

#include "protocol/AppError.h"
#include "protocol/PdfCause.h"

namespace tessavo {

// A PDF that cannot be opened, measured or rendered. The text names the file and the detail; the cause
// is for the code that decides what to do next and for the words the interface shows.
class PdfError : public AppErrorBase<PdfError> {
public:
    PdfError(PdfCause cause, QString detail, QString path)
        : _cause(cause)
        , _detail(std::move(detail))
        , _path(std::move(path)) {}

    PdfCause cause() const { return _cause; }
    // The technical account in English, as the log shows it ("the file is password-protected").
    const QString& detail() const { return _detail; }
    const QString& path() const { return _path; }
    // Limits broken and files refused as hostile: reading the file another way would meet the same trouble.
    bool isFinal() const { return tessavo::isFinal(_cause); }
    QString text() const override {
        return QStringLiteral("PdfException: %1, path = '%2'").arg(_detail, _path);
    }

private:
    PdfCause _cause;
    QString _detail;
    QString _path;
};

} // namespace tessavo
