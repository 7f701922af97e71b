#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFuture>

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

// Waits for a future from a worker, rethrowing its error. For tests and the command-line tool.
template <typename T>
T blockingWait(QFuture<T> future) {
    future.waitForFinished();
    return future.result();
}

// The same for a future without a value.
inline void blockingWait(QFuture<void> future) {
    future.waitForFinished();
}

} // namespace tessavo
