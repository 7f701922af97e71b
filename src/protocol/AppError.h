#pragma once

#include <QException>
#include <QString>

#include <exception>

namespace tessavo {

// Base of every failure this program raises on purpose. It derives from QException so that an error
// thrown inside a QtConcurrent worker reaches the awaiting step whole, with its type and text.
class AppError : public QException {
public:
    // The error's text as the user sees it on the error screen and in the activity log.
    virtual QString text() const = 0;
    AppError* clone() const override = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray _what;
};

// Implements clone() and raise() for a concrete error type.
template <typename Derived, typename Base = AppError>
class AppErrorBase : public Base {
public:
    using Base::Base;
    void raise() const override { throw static_cast<const Derived&>(*this); }
    AppError* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
};

// The text of any caught error: our own errors give their text, other exceptions their what().
QString errorText(const std::exception_ptr& error);

} // namespace tessavo
