#pragma once

#include "errors/AppError.h"

namespace tessavo {

// The program's own failures: one message, shown as "Exception: " + message.
class MessageError : public AppErrorBase<MessageError> {
public:
    explicit MessageError(QString message)
        : _message(std::move(message)) {}

    const QString& message() const { return _message; }
    QString text() const override { return QStringLiteral("Exception: ") + _message; }

private:
    QString _message;
};

} // namespace tessavo
