#include "tests/support/testsupport.h"

#include "src/shell/dispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

namespace tideloom::test {

shell::Reply call(shell::Dispatcher &dispatcher, const std::string &name, const shell::Json &args,
                  std::chrono::milliseconds timeout)
{
    struct Slot {
        std::mutex mutex;
        bool done = false;
        int replies = 0;
        shell::Reply reply;
    };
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
