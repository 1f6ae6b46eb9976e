#pragma once

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace tideloom::db {

struct Migration {
    std::int64_t version;
    std::string description;
    std::string sql;
};

// Where the applied migrations are recorded, in the database they apply to.
inline constexpr const char *kMigrationsTable = "_tideloom_migrations";

// The SHA-384 digest of a migration's text, as recorded.
QByteArray migrationChecksum(const std::string &sql);

// Brings `db` up to date with `migrations` (in list order), recording each one. Throws
// CommandFailure with the migration error text; a migration that fails leaves the database as
// it was before it.
void runMigrations(sqlite3 *db, const std::vector<Migration> &migrations);

// The application's own migrations, registered under "sqlite:tideloom.db".
std::vector<Migration> tideloomMigrations();

} // namespace tideloom::db
