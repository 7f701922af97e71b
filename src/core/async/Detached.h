#pragma once

#include <QCoro/QCoroTask>

#include <utility>

namespace tessavo {

namespace detail {

// Raw pointer parameter: GCC 12 destroys some class-type coroutine arguments twice. The task is moved
// into this frame before the first suspension.
inline QCoro::Task<> awaitDroppingErrors(QCoro::Task<>* task) {
    QCoro::Task<> owned = std::move(*task);
    try {
        co_await owned;
    } catch (...) {
    }
}

} // namespace detail

// Lets `task` run to its end without anyone waiting for it, and drops the error it may end with there.
// For user actions whose outcome nothing looks at: what the user needs to know, the action has already
// shown or logged, and an error must not reach the event loop.
inline void runDroppingErrors(QCoro::Task<>&& task) {
    [[maybe_unused]] QCoro::Task<> running = detail::awaitDroppingErrors(&task);
}

} // namespace tessavo
