/*
 * Gives errors as text, from the exception itself or a pointer to it.
 */
#include "protocol/AppError.h"

namespace tessavo {

const char* AppError::what() const noexcept {
    // The member keeps the bytes alive after the return.
    _what = text().toUtf8();
    return _what.constData();
}

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace tessavo
