#pragma once

// How this code runs coroutines (QCoro tasks and QFutures), stated once.
//
// 1. Await where the work is asked for: `co_await f(x);`, `const T v = co_await future;`. The awaited
//    temporary lives until the expression resumes; no named task or future in between.
//
// 2. A coroutine's reference parameters must name something that outlives the task (the caller's
//    object, a member). A value the task owns (a copy of a list, the state of a run) is passed as a raw
//    pointer to a heap object and adopted by std::unique_ptr in the first statement. Not a by-value class
//    parameter: GCC 12 destroys some class-type coroutine parameters twice,
//    https://gcc.gnu.org/bugzilla/show_bug.cgi?id=100611 (fixed in later releases; the workaround can go
//    once GCC 12 is no longer a compiler we build with).
//
// 3. A task that nobody awaits (a button's action, start-up) is started with startDetached(), which runs
//    it to its end and drops the error it may end with: the task itself logs or shows what the user must
//    know, and an error must never reach the event loop. A detached task that works on a widget holds a
//    QPointer to it and checks it after each co_await, since the widget may have been closed while the
//    task waited; one that works on a state object runs no longer than the object (the object owns the
//    run, or the run ends with the process).
//
// 4. Waiting on a nested event loop is for programs without a window and for tests only:
//    blockingWait() (BlockingWait.h) stands in for QCoro 0.9's QCoro::waitFor, which Debian 12's QCoro
//    (0.7) lacks; that header can go once the QCoro we build with ships it.

#include <QCoro/QCoroTask>

#include <utility>

namespace tessavo {

namespace detail {

inline QCoro::Task<> awaitDroppingErrors(QCoro::Task<>* task) {
    QCoro::Task<> owned = std::move(*task);
    try {
        co_await owned;
    } catch (...) {
    }
}

} // namespace detail

// Lets `task` run to its end without anyone waiting for it, and drops the error it may end with there.
inline void startDetached(QCoro::Task<>&& task) {
    // A task handle dropped before its coroutine completes lets it run on; the frame frees itself at
    // its end.
    [[maybe_unused]] QCoro::Task<> running = detail::awaitDroppingErrors(&task);
}

} // namespace tessavo
