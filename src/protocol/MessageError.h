#pragma once

#include "protocol/AppError.h"

#include <exception>

namespace tessavo {

// The program's own failures: one message, shown as "Exception: " + message. `cause`, when set, is the
// error that led to it (a PdfError whose cause the interface can put in words).
class MessageError : public AppErrorBase<MessageError> {
public:
    explicit MessageError(QString message, std::exception_ptr cause = {})
        : _message(std::move(message))
        , _cause(std::move(cause)) {}

    const QString& message() const { return _message; }
    const std::exception_ptr& cause() const { return _cause; }
    QString text() const override { return QStringLiteral("Exception: ") + _message; }

private:
    QString _message;
    std::exception_ptr _cause;
};

} // namespace tessavo
