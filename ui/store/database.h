#pragma once

#include "ui/bridge/commandbridge.h"

#include <QCoro/QCoroTask>
#include <cstdint>
#include <string>

namespace tideloom::ui {

// The identifier under which the host keeps the application's database.
inline constexpr const char *kDatabaseId = "sqlite:tideloom.db";

// What a write reports: the host's [rows affected, last insert rowid] pair.
struct ExecuteResult {
    std::int64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

// The UI layer's handle on one database the host has loaded. It holds only the identifier the
// host answered; every command names it. Cheap to copy; pass it by value into coroutines.
class DatabaseHandle {
  public:
    DatabaseHandle() = default;

    // Sends "plugin:sql|load" and answers a handle on the host's answer.
    static QCoro::Task<DatabaseHandle> load(std::string db);
    // A handle on a database that is already loaded; sends nothing.
    static DatabaseHandle get(std::string path);
    // Sends "plugin:sql|close" for `db`; answers the host's answer (true).
    static QCoro::Task<bool> close(std::string db);

    const std::string &path() const { return path_; }

    // Parameters are positional ("?") and bound in list order.
    QCoro::Task<ExecuteResult> execute(std::string query, Json values = Json::array()) const;
    // Answers the result rows, each an object keyed by column name (NULL as null).
    QCoro::Task<Json> select(std::string query, Json values = Json::array()) const;

  private:
    explicit DatabaseHandle(std::string path) : path_(std::move(path)) {}

    std::string path_;
};

// The one shared handle on "sqlite:tideloom.db". The first call starts the load; every call,
// the first included, answers that same outcome (a failed load included), so the host
// receives one load for the life of the UI layer.
QCoro::Task<DatabaseHandle> getDatabase();

// Forgets the shared handle, as a reload of the UI layer does: the next getDatabase() loads
// again. Call only while no getDatabase() is pending.
void resetSharedDatabase();

} // namespace tideloom::ui
