#pragma once

#include "errors/AppError.h"

namespace tessavo {

// A PDF that cannot be opened, measured or rendered. The text names the file and the cause.
class PdfError : public AppErrorBase<PdfError> {
public:
    // Which kind of trouble, for the code that decides what to do next (the cause's text is for people).
    // A file that breaks a limit or is refused as hostile is dangerous to every reader, so no other
    // reading of it is tried.
    enum class Kind : quint8 {
        Unreadable = 0,  // damaged, encrypted, not a PDF, no such page, ...
        TimeLimit = 1,   // its worker overran the time limit
        MemoryLimit = 2, // its worker overran the memory limit
        WorkerLost = 3,  // its worker died
        Hostile = 4,     // refused before anything drew it: a form that draws itself, a stream that inflates
                         // without bound, a FIFO or device where a file should be
    };

    PdfError(QString cause, QString path, Kind kind = Kind::Unreadable)
        : _cause(std::move(cause))
        , _path(std::move(path))
        , _kind(kind) {}

    const QString& cause() const { return _cause; }
    const QString& path() const { return _path; }
    Kind kind() const { return _kind; }
    // Limits broken and files refused as hostile: reading the file another way would meet the same trouble.
    bool isFinal() const { return _kind != Kind::Unreadable; }
    QString text() const override {
        return QStringLiteral("PdfException: %1, path = '%2'").arg(_cause, _path);
    }

private:
    QString _cause;
    QString _path;
    Kind _kind;
};

} // namespace tessavo
