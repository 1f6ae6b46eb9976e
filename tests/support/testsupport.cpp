/*
 * Drives the Qt event loop from plain test code until something asynchronous is over or a time
 * limit passes. A coroutine is waited for in a nested loop that its completion callback quits,
 * while a dispatched command is polled for through waitUntil. A missing reply comes back from call
 * as a failure reply, whereas a coroutine's timeout becomes an exception, built here and thrown by
 * the header's run.
 */
#include "tests/support/testsupport.h"

#include "src/shell/dispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <string>
#include <memory>
#include <mutex>

namespace tideloom::test {

namespace detail {

bool spinUntilDone(const bool &done, std::function<void()> &onDone, std::chrono::milliseconds limit)
{
    // A task that never suspended finished before onDone was set, so nobody would quit the loop
    // and it would run to the limit.
    if (done)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    onDone = [&loop] { loop.quit(); };
    timer.start(limit);
    loop.exec();
    // The callback refers to the local loop, and an abandoned task may finish after this returns.
    onDone = nullptr;
    return done;
}

AwaitTimeout awaitTimedOut(std::chrono::milliseconds limit, const std::source_location &where)
{
    const std::string text = "test::await gave up after " + std::to_string(limit.count()) +
                             " ms on the task awaited in " + where.function_name() + " at " +
                             where.file_name() + ":" + std::to_string(where.line());
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    return AwaitTimeout(text);
}

} // namespace detail

shell::Reply call(shell::Dispatcher &dispatcher, const std::string &name, const shell::Json &args,
                  std::chrono::milliseconds timeout)
{
    struct Slot {
        std::mutex mutex;
        bool done = false;
        int replies = 0;
        shell::Reply reply;
    };
    // Shared with the callback, so a reply after the timeout still has a slot to write to.
    auto slot = std::make_shared<Slot>();
    dispatcher.dispatch(name, args, [slot](shell::Reply reply) {
        std::lock_guard lock(slot->mutex);
        ++slot->replies;
        slot->reply = std::move(reply);
        slot->done = true;
    });
    const bool answered = waitUntil(
        [&] {
            std::lock_guard lock(slot->mutex);
            return slot->done;
        },
        timeout);
    if (!answered)
        return shell::Reply::failure("test: no reply within the timeout");
    std::lock_guard lock(slot->mutex);
    return slot->reply;
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace tideloom::test
