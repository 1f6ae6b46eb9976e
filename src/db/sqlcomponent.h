#pragma once

#include "src/shell/command.h"

#include <QString>
#include <string>
#include <vector>

namespace tideloom::db {

struct Migration {
    std::int64_t version;
    std::string description;
    std::string sql;
};

// The SQL component: open databases by identifier, migrations, execute/select/close.
class SqlComponent {
public:
    // `configDir` is the per-user configuration directory that database paths are relative to.
    explicit SqlComponent(QString configDir);
    ~SqlComponent();

    void addMigrations(const std::string &db, std::vector<Migration> migrations);

    shell::Json load(const std::string &db);
    shell::Json execute(const std::string &db, const std::string &query, const shell::Json &values);
    shell::Json select(const std::string &db, const std::string &query, const shell::Json &values);
    shell::Json close(const std::optional<std::string> &db);
    void closeAll();

    std::vector<shell::CommandSpec> commands();

private:
    QString configDir_;
};

// The application's own migrations, registered under "sqlite:tideloom.db".
std::vector<Migration> tideloomMigrations();

} // namespace tideloom::db
