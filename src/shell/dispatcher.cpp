#include "src/shell/dispatcher.h"

#include "src/shell/argdecode.h"
#include "src/shell/permissions.h"

#include <exception>

namespace tideloom::shell {

namespace {

std::unique_ptr<QThreadPool> makePool(int maxThreads) {
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(maxThreads);
    return pool;
}

Reply runHandler(const CommandSpec &command, const Json &decoded) {
    try {
        return Reply::success(command.handler(decoded));
    } catch (const CommandFailure &failure) {
        return Reply::failure(failure.what());
    } catch (const std::exception &e) {
        return Reply::failure(e.what());
    } catch (...) {
        return Reply::failure("unknown error");
    }
}

} // namespace

Dispatcher::Dispatcher()
    // Each kind of work has its own pool: HTTP calls to a server that never answers hold a
    // thread each, so that pool is large and separate from the database's.
    : sqlPool_(makePool(32)), httpPool_(makePool(512)), blockingPool_(makePool(64)),
      servicePool_(makePool(8)) {}

Dispatcher::~Dispatcher() {
    sqlPool_->waitForDone();
    servicePool_->waitForDone();
    // A call to a server that never answers, or a sign-in nobody finishes, must not hold the
    // process at exit: those threads are left to end with it.
    if (!httpPool_->waitForDone(1000))
        (void)httpPool_.release();
    if (!blockingPool_->waitForDone(1000))
        (void)blockingPool_.release();
}

void Dispatcher::addCommand(CommandSpec command) {
    auto name = command.name;
    commands_[name] = std::move(command);
}

void Dispatcher::addCommands(std::vector<CommandSpec> specs) {
    for (auto &command : specs)
        addCommand(std::move(command));
}

QThreadPool *Dispatcher::poolFor(Execution execution) {
    switch (execution) {
    case Execution::Sql:
        return sqlPool_.get();
    case Execution::Http:
        return httpPool_.get();
    case Execution::Blocking:
        return blockingPool_.get();
    case Execution::Service:
    case Execution::Sync:
    case Execution::Async:
        break;
    }
    return servicePool_.get();
}

void Dispatcher::dispatch(const std::string &name, const Json &args, ReplyFn reply) {
    if (isComponentCommand(name) && !isGranted(name)) {
        reply(Reply::failure("Command " + name + " not allowed by ACL"));
        return;
    }
    const auto it = commands_.find(name);
    if (it == commands_.end()) {
        reply(Reply::failure("Command " + name + " not found"));
        return;
    }
    const CommandSpec &command = it->second;
    Json decoded;
    if (auto error = decodeArguments(command, args, decoded)) {
        reply(Reply::failure(*error));
        return;
    }
    if (command.execution == Execution::Sync) {
        reply(runHandler(command, decoded));
        return;
    }
    if (command.execution == Execution::Async) {
        command.asyncHandler(decoded, std::move(reply));
        return;
    }
    poolFor(command.execution)
        ->start([command, decoded = std::move(decoded), reply = std::move(reply)] {
            reply(runHandler(command, decoded));
        });
}

void Dispatcher::waitForDone(int msecs) {
    for (auto *pool : {sqlPool_.get(), httpPool_.get(), blockingPool_.get(), servicePool_.get()})
        pool->waitForDone(msecs);
}

} // namespace tideloom::shell
