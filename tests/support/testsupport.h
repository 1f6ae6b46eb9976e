#pragma once

#include "src/shell/command.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace tideloom::shell {
class Dispatcher;
}

namespace tideloom::test {

namespace detail {
// QCoro's waitFor never returns when the task throws; these catch the error for rethrowing.
template <typename T>
QCoro::Task<std::optional<T>> captureError(QCoro::Task<T> task, std::exception_ptr *error) {
    try {
        co_return co_await task;
    } catch (...) {
        *error = std::current_exception();
        co_return std::nullopt;
    }
}
inline QCoro::Task<bool> captureError(QCoro::Task<void> task, std::exception_ptr *error) {
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

// Runs the event loop until the task finishes and answers its value (rethrowing its error).
template <typename T> T await(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    auto value = QCoro::waitFor(detail::captureError(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
inline void await(QCoro::Task<void> &&task) {
    std::exception_ptr error;
    QCoro::waitFor(detail::captureError(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

// Sends one request through the real dispatcher and waits (spinning the event loop) for its
// one reply.
shell::Reply call(shell::Dispatcher &dispatcher, const std::string &name, const shell::Json &args,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Spins the event loop until `done` holds or the timeout passes; answers `done()`.
bool waitUntil(const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace tideloom::test
