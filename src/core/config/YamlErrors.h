#pragma once

#include "protocol/AppError.h"

namespace tessavo {

// A YAML syntax error, with its place counted from 1 and an excerpt of the text around it.
class YamlSyntaxError : public AppErrorBase<YamlSyntaxError> {
public:
    YamlSyntaxError(int line, int column, QString message, QString excerpt)
        : _line(line)
        , _column(column)
        , _message(std::move(message))
        , _excerpt(std::move(excerpt)) {}

    int line() const { return _line; }
    int column() const { return _column; }
    const QString& message() const { return _message; }

    QString text() const override {
        QString t = QStringLiteral("Error on line %1, column %2: %3").arg(_line).arg(_column).arg(_message);
        if (!_excerpt.isEmpty())
            t += QLatin1Char('\n') + _excerpt;
        return t;
    }

private:
    int _line;
    int _column;
    QString _message;
    QString _excerpt;
};

// A value of the wrong type, e.g. a string where an integer is expected.
class YamlTypeError : public AppErrorBase<YamlTypeError> {
public:
    explicit YamlTypeError(QString description)
        : _description(std::move(description)) {}
    QString text() const override { return _description; }

private:
    QString _description;
};

} // namespace tessavo
