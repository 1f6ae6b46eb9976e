#pragma once

#include "src/shell/command.h"

#include <QThreadPool>
#include <map>
#include <memory>

namespace tideloom::shell {

// Routes one request to its handler: permission check, routing, argument decoding, then
// execution inside the dispatch, started there and answered later (keychain), or on a worker
// pool. Every request is answered
// exactly once.
class Dispatcher {
public:
    Dispatcher();
    ~Dispatcher();
    Dispatcher(const Dispatcher &) = delete;
    Dispatcher &operator=(const Dispatcher &) = delete;

    void addCommand(CommandSpec command);
    void addCommands(std::vector<CommandSpec> specs);

    void dispatch(const std::string &name, const Json &args, ReplyFn reply);

    // Waits for every worker task that has started to finish (used at shutdown and in tests).
    void waitForDone(int msecs = -1);

private:
    QThreadPool *poolFor(Execution execution);

    std::map<std::string, CommandSpec> commands_;
    std::unique_ptr<QThreadPool> sqlPool_;
    std::unique_ptr<QThreadPool> httpPool_;
    std::unique_ptr<QThreadPool> blockingPool_;
    std::unique_ptr<QThreadPool> servicePool_;
};

} // namespace tideloom::shell
