#pragma once

#include "src/shell/command.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <type_traits>

namespace tideloom::shell {
class Dispatcher;
}

namespace tideloom::test {

// How long test::await runs the event loop for one task before it fails the test: far less
// than CTest's limit for the whole program, far more than any task of a passing test takes.
inline constexpr std::chrono::milliseconds kAwaitLimit = std::chrono::seconds(30);

// Thrown by test::await when the task has not finished within its limit; its text names the
// place that awaited it, and Google Test reports it as the test's failure.
class AwaitTimeout : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace detail {
template <typename T> struct AwaitState {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::function<void()> onDone;
};
template <> struct AwaitState<void> {
    bool done = false;
    std::exception_ptr error;
    std::function<void()> onDone;
};

// Awaits the task and keeps its outcome (QCoro's waitFor never returns when the task throws).
template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            state->value.emplace(co_await task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->onDone)
        state->onDone();
}

// Runs the event loop until `done` holds or `limit` passes; false on the limit.
bool spinUntilDone(const bool &done, std::function<void()> &onDone,
                   std::chrono::milliseconds limit);

// The AwaitTimeout for a task awaited at `where`; also written to stderr at once, in case the
// abandoned task brings the program down before Google Test reports the failure.
AwaitTimeout awaitTimedOut(std::chrono::milliseconds limit, const std::source_location &where);

template <typename T>
std::shared_ptr<AwaitState<T>> run(QCoro::Task<T> &&task, std::chrono::milliseconds limit,
                                   const std::source_location &where) {
    auto state = std::make_shared<AwaitState<T>>();
    auto runner = std::make_unique<QCoro::Task<void>>(runInto(std::move(task), state));
    if (!spinUntilDone(state->done, state->onDone, limit)) {
        // The task is still suspended somewhere: its frame is left alive rather than destroyed
        // under whatever may still resume it.
        runner.release();
        throw awaitTimedOut(limit, where);
    }
    if (state->error)
        std::rethrow_exception(state->error);
    return state;
}
} // namespace detail

// Runs the event loop until the task finishes and answers its value (rethrowing its error).
// A task still running after `limit` fails the test with an AwaitTimeout naming the caller.
template <typename T>
T await(QCoro::Task<T> &&task, std::chrono::milliseconds limit,
        std::source_location where = std::source_location::current()) {
    return std::move(*detail::run(std::move(task), limit, where)->value);
}
template <typename T>
T await(QCoro::Task<T> &&task, std::source_location where = std::source_location::current()) {
    return await(std::move(task), kAwaitLimit, where);
}
inline void await(QCoro::Task<void> &&task, std::chrono::milliseconds limit,
                  std::source_location where = std::source_location::current()) {
    detail::run(std::move(task), limit, where);
}
inline void await(QCoro::Task<void> &&task,
                  std::source_location where = std::source_location::current()) {
    detail::run(std::move(task), kAwaitLimit, where);
}

// Sends one request through the real dispatcher and waits (spinning the event loop) for its
// one reply.
shell::Reply call(shell::Dispatcher &dispatcher, const std::string &name, const shell::Json &args,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Spins the event loop until `done` holds or the timeout passes; answers `done()`.
bool waitUntil(const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace tideloom::test
