#pragma once

#include "src/shell/command.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

namespace tideloom::shell {
class Dispatcher;
}

namespace tideloom::test {

// Runs the event loop until the task finishes and answers its value (rethrowing its error).
template <typename T> T await(QCoro::Task<T> &&task) { return QCoro::waitFor(std::move(task)); }
inline void await(QCoro::Task<void> &&task) { QCoro::waitFor(std::move(task)); }

// Sends one request through the real dispatcher and waits (spinning the event loop) for its
// one reply.
shell::Reply call(shell::Dispatcher &dispatcher, const std::string &name, const shell::Json &args,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Spins the event loop until `done` holds or the timeout passes; answers `done()`.
bool waitUntil(const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace tideloom::test
