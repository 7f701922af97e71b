#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>

#include <exception>
#include <optional>

namespace tessavo {

namespace detail {

// Raw pointer parameters only (async/Tasks.h, rule 2).
template <typename T>
QCoro::Task<> captureResult(QCoro::Task<T>* task, std::optional<T>* result, std::exception_ptr* error,
                            bool* done, QEventLoop* loop) {
    try {
        result->emplace(co_await *task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace detail

// Runs a nested event loop until `task` completes; returns its value or rethrows its error. For
// programs without a UI (the command-line tool) and tests. QCoro::waitFor would hang on an error.
template <typename T>
T blockingWait(QCoro::Task<T>&& task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> capture = detail::captureResult(&task, &result, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

namespace detail {

inline QCoro::Task<> captureVoid(QCoro::Task<>* task, std::exception_ptr* error, bool* done,
                                 QEventLoop* loop) {
    try {
        co_await *task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace detail

// The same for a task without a value.
inline void blockingWait(QCoro::Task<>&& task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> capture = detail::captureVoid(&task, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

namespace detail {

template <typename T>
void runUntilFinished(const QFuture<T>& future) {
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

} // namespace detail

// Runs a nested event loop until `future` is finished; returns its result or rethrows its error. The
// loop lets futures finish that are completed on this thread (the PDF workers' replies).
template <typename T>
T blockingWait(QFuture<T> future) {
    detail::runUntilFinished(future);
    return future.result();
}

// The same for a future without a value.
inline void blockingWait(QFuture<void> future) {
    detail::runUntilFinished(future);
    future.waitForFinished(); // rethrows
}

} // namespace tessavo
