#include "ui/store/database.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tideloom::ui {

namespace {

Json commandArgs(const std::string &db, std::string query, Json values) {
    Json args = Json::object();
    args["db"] = db;
    args["query"] = std::move(query);
    args["values"] = std::move(values);
    return args;
}

} // namespace

QCoro::Task<DatabaseHandle> DatabaseHandle::load(std::string db) {
    Json args = Json::object();
    args["db"] = std::move(db);
    const Json answer = co_await invokeCommand(std::string("plugin:sql|load"), std::move(args));
    co_return DatabaseHandle(answer.get<std::string>());
}

DatabaseHandle DatabaseHandle::get(std::string path) {
    return DatabaseHandle(std::move(path));
}

QCoro::Task<bool> DatabaseHandle::close(std::string db) {
    Json args = Json::object();
    args["db"] = std::move(db);
    const Json answer = co_await invokeCommand(std::string("plugin:sql|close"), std::move(args));
    co_return answer.is_boolean() && answer.get<bool>();
}

QCoro::Task<ExecuteResult> DatabaseHandle::execute(std::string query, Json values) const {
    // `this` is read only before the first suspension.
    Json args = commandArgs(path_, std::move(query), std::move(values));
    const Json answer = co_await invokeCommand(std::string("plugin:sql|execute"), std::move(args));
    ExecuteResult result;
    result.rowsAffected = answer.at(0).get<std::int64_t>();
    result.lastInsertId = answer.at(1).get<std::int64_t>();
    co_return result;
}

QCoro::Task<Json> DatabaseHandle::select(std::string query, Json values) const {
    Json args = commandArgs(path_, std::move(query), std::move(values));
    co_return co_await invokeCommand(std::string("plugin:sql|select"), std::move(args));
}

namespace {

// The outcome of the one shared load, and the callers waiting for it.
struct SharedLoad {
    bool finished = false;
    std::optional<DatabaseHandle> handle;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiting;
};

std::shared_ptr<SharedLoad> g_shared;

QCoro::Task<void> runSharedLoad(std::shared_ptr<SharedLoad> shared) {
    try {
        shared->handle = co_await DatabaseHandle::load(kDatabaseId);
    } catch (...) {
        shared->error = std::current_exception();
    }
    shared->finished = true;
    const auto waiting = std::move(shared->waiting);
    shared->waiting.clear();
    for (auto handle : waiting)
        handle.resume();
}

class SharedLoadAwaiter {
  public:
    explicit SharedLoadAwaiter(std::shared_ptr<SharedLoad> shared) : shared_(std::move(shared)) {}
    bool await_ready() const noexcept { return shared_->finished; }
    void await_suspend(std::coroutine_handle<> handle) { shared_->waiting.push_back(handle); }
    void await_resume() const noexcept {}

  private:
    std::shared_ptr<SharedLoad> shared_;
};

} // namespace

QCoro::Task<DatabaseHandle> getDatabase() {
    auto shared = g_shared;
    if (!shared) {
        shared = g_shared = std::make_shared<SharedLoad>();
        // Runs on by itself: the task is dropped, the load finishes and wakes every caller.
        runSharedLoad(shared);
    }
    co_await SharedLoadAwaiter(shared);
    if (shared->error)
        std::rethrow_exception(shared->error);
    // A copy: QCoro's return_value moves from any non-const lvalue it is given, and the shared
    // handle must stay for the next caller.
    DatabaseHandle handle = *shared->handle;
    co_return handle;
}

void resetSharedDatabase() {
    g_shared.reset();
}

} // namespace tideloom::ui
