#pragma once

#include "src/db/connectionpool.h"
#include "src/db/migrations.h"
#include "src/shell/command.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace tideloom::db {

// The SQL component: open databases by identifier, migrations, execute/select/close.
class SqlComponent {
  public:
    // `configDir` is the per-user configuration directory that database paths are relative to.
    explicit SqlComponent(QString configDir, PoolOptions poolOptions = {});
    ~SqlComponent();
    SqlComponent(const SqlComponent &) = delete;
    SqlComponent &operator=(const SqlComponent &) = delete;

    // Registers migrations to run on the first load of `db`.
    void addMigrations(const std::string &db, std::vector<Migration> migrations);

    shell::Json load(const std::string &db);
    shell::Json execute(const std::string &db, const std::string &query, const shell::Json &values);
    shell::Json select(const std::string &db, const std::string &query, const shell::Json &values);
    shell::Json close(const std::optional<std::string> &db);
    // Where the file of `db` lies, and whether its folder takes a write: {"path", "folder",
    // "writable", "full"}. Only a write shows a read-only mount or a full disk (and permission
    // bits say nothing to root), so a small file is written there and removed again; the
    // database file itself is never touched.
    shell::Json checkFolder(const std::string &db);
    // Closes every registered pool (at quit).
    void closeAll();

    std::vector<shell::CommandSpec> commands();

    // The pool registered under `db`, or nullptr (for inspection by tests).
    std::shared_ptr<ConnectionPool> pool(const std::string &db) const;

  private:
    std::shared_ptr<ConnectionPool> openPool(const std::string &db) const;
    std::optional<std::vector<Migration>> takeMigrations(const std::string &db);

    const QString configDir_;
    const PoolOptions poolOptions_;

    // Loads one at a time, so a second load cannot publish a pool while the first is still
    // migrating the same file.
    std::mutex loadMutex_;
    // Only load writes the registry; every other command reads it.
    mutable std::shared_mutex registryMutex_;
    std::map<std::string, std::shared_ptr<ConnectionPool>> open_;

    std::mutex pendingMutex_;
    std::map<std::string, std::vector<Migration>> pending_;
};

} // namespace tideloom::db
