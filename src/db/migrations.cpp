#include "src/db/migrations.h"

#include "src/db/sqliteerror.h"
#include "src/shell/command.h"

#include <QCryptographicHash>
#include <chrono>
#include <map>
#include <optional>
#include <sqlite3.h>

namespace tideloom::db {

using shell::CommandFailure;

namespace {

// Databases remember the digest of these texts: not one byte of them may change.
const char *const kCreateCoreTables =
    "-- Local on-device store (architecture.md \xC2\xA7"
    "6). Deliberately holds no OAuth\n"
    "-- tokens or credentials \xE2\x80\x94 those live in the OS keychain (architecture.md "
    "\xC2\xA7"
    "4/\xC2\xA7"
    "10).\n"
    "\n"
    "create table if not exists mentions (\n"
    "  id text primary key,\n"
    "  connector_id text not null,\n"
    "  source text not null,\n"
    "  author text not null,\n"
    "  context_title text not null,\n"
    "  snippet text not null,\n"
    "  full_context text not null,\n"
    "  url text not null,\n"
    "  due_date text,\n"
    "  urgency_bucket text not null check (urgency_bucket in ('overdue', 'today', 'week', "
    "'someday')),\n"
    "  draft_reply text,\n"
    "  thread_id text,\n"
    "  parent_id text,\n"
    "  status text not null check (status in ('new', 'draft_ready', 'snoozed', 'done')),\n"
    "  created_at text not null,\n"
    "  updated_at text not null\n"
    ");\n"
    "\n"
    "create index if not exists idx_mentions_status on mentions(status);\n"
    "create index if not exists idx_mentions_urgency on mentions(urgency_bucket);\n"
    "create index if not exists idx_mentions_thread on mentions(thread_id);\n"
    "\n"
    "create table if not exists connections (\n"
    "  connector_id text primary key,\n"
    "  provider text not null,\n"
    "  connected_as text not null,\n"
    "  status text not null check (status in ('connected', 'disconnected', 'error')),\n"
    "  connected_at text not null\n"
    ");\n"
    "\n"
    "create table if not exists sync_cursors (\n"
    "  connector_id text primary key references connections(connector_id),\n"
    "  cursor_value text,\n"
    "  updated_at text not null\n"
    ");\n"
    "\n"
    "create table if not exists preferences (\n"
    "  key text primary key,\n"
    "  value text not null\n"
    ");\n";

const char *const kAddPreferencesTable =
    "create table if not exists preferences (key text primary key, value text not null);";

// Slack message timestamps are unique only within a channel, so Slack rows were once keyed
// "slack-" + ts and are now keyed "slack-" + channel + "-" + ts, their thread keys likewise.
// The channel comes from the row's permalink (".../archives/<channel>/p<digits>..."); a row
// whose permalink does not read so keeps its key. Statuses and every other column stay.
const char *const kKeySlackMentionsByChannel =
    "with old_rows as (\n"
    "  select id, thread_id, parent_id,\n"
    "         substr(url, instr(url, '/archives/') + 10) as after_archives\n"
    "    from mentions\n"
    "   where connector_id = 'slack' and id glob 'slack-?*' and substr(id, 7) not glob '*-*'\n"
    "     and instr(url, '/archives/') > 0\n"
    "),\n"
    "located as (\n"
    "  select id, thread_id, parent_id,\n"
    "         substr(after_archives, 1, instr(after_archives, '/p') - 1) as channel,\n"
    "         substr(after_archives, instr(after_archives, '/p') + 2) as after_channel\n"
    "    from old_rows\n"
    "   where instr(after_archives, '/p') > 1\n"
    "),\n"
    "moved as (\n"
    "  select id, channel from located\n"
    "   where channel not glob '*[^A-Z0-9]*' and after_channel glob '[0-9]*'\n"
    "     and not exists (select 1 from mentions taken\n"
    "                      where taken.id = 'slack-' || channel || '-' || substr(located.id, 7))\n"
    ")\n"
    "update mentions\n"
    "   set id = 'slack-' || moved.channel || '-' || substr(mentions.id, 7),\n"
    "       thread_id = case\n"
    "         when mentions.thread_id is null or mentions.thread_id glob '*-*' then "
    "mentions.thread_id\n"
    "         else 'slack-' || moved.channel || '-' || mentions.thread_id end,\n"
    "       parent_id = case\n"
    "         when mentions.parent_id glob 'slack-?*' and substr(mentions.parent_id, 7) not glob "
    "'*-*'\n"
    "         then 'slack-' || moved.channel || '-' || substr(mentions.parent_id, 7)\n"
    "         else mentions.parent_id end\n"
    "  from moved\n"
    " where mentions.id = moved.id;\n";

// What each source's syncs last came to, so that a restart still shows when a source last
// synced and what went wrong since.
const char *const kAddSyncStatesTable =
    "create table if not exists sync_states (\n"
    "  connector_id text primary key,\n"
    "  last_success_at text,\n"
    "  last_failure_at text,\n"
    "  last_failure_text text,\n"
    "  problem text check (problem in ('sign_in', 'service', 'offline', 'paused')),\n"
    "  paused_until text\n"
    ");\n";

std::string table() {
    return kMigrationsTable;
}

void exec(sqlite3 *db, const std::string &sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throwDatabaseError(db);
}

// A prepared statement finalized on every path.
class Statement {
  public:
    Statement(sqlite3 *db, const std::string &sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            throwDatabaseError(db);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return statement_; }

    // Answers true while a row is available.
    bool step() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throwDatabaseError(db_);
        return false;
    }

  private:
    sqlite3 *db_;
    sqlite3_stmt *statement_ = nullptr;
};

void createTable(sqlite3 *db) {
    exec(db, "CREATE TABLE IF NOT EXISTS " + table() +
                 " (\n"
                 "    version BIGINT PRIMARY KEY,\n"
                 "    description TEXT NOT NULL,\n"
                 "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                 "    success BOOLEAN NOT NULL,\n"
                 "    checksum BLOB NOT NULL,\n"
                 "    execution_time BIGINT NOT NULL\n"
                 ")");
}

std::optional<std::int64_t> dirtyVersion(sqlite3 *db) {
    Statement query(db, "SELECT version FROM " + table() +
                            " WHERE success = false ORDER BY version LIMIT 1");
    if (query.step())
        return sqlite3_column_int64(query.get(), 0);
    return std::nullopt;
}

std::map<std::int64_t, QByteArray> appliedChecksums(sqlite3 *db) {
    std::map<std::int64_t, QByteArray> applied;
    Statement query(db, "SELECT version, checksum FROM " + table() + " ORDER BY version");
    while (query.step()) {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(query.get(), 1));
        const int size = sqlite3_column_bytes(query.get(), 1);
        applied.emplace(sqlite3_column_int64(query.get(), 0), QByteArray(data, size));
    }
    return applied;
}

void rollback(sqlite3 *db) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void apply(sqlite3 *db, const Migration &migration) {
    const auto started = std::chrono::steady_clock::now();
    exec(db, "BEGIN");
    if (sqlite3_exec(db, migration.sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string error = databaseErrorText(db);
        rollback(db);
        throw CommandFailure("while executing migration " + std::to_string(migration.version) +
                             ": " + error);
    }
    try {
        const QByteArray checksum = migrationChecksum(migration.sql);
        Statement insert(db, "INSERT INTO " + table() +
                                 " (version, description, success, checksum, execution_time)"
                                 " VALUES (?1, ?2, TRUE, ?3, -1)");
        sqlite3_bind_int64(insert.get(), 1, migration.version);
        sqlite3_bind_text(insert.get(), 2, migration.description.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert.get(), 3, checksum.constData(), checksum.size(), SQLITE_TRANSIENT);
        insert.step();
        exec(db, "COMMIT");
    } catch (...) {
        rollback(db);
        throw;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    Statement update(db, "UPDATE " + table() + " SET execution_time = ?1 WHERE version = ?2");
    sqlite3_bind_int64(update.get(), 1, elapsed);
    sqlite3_bind_int64(update.get(), 2, migration.version);
    update.step();
}

} // namespace

QByteArray migrationChecksum(const std::string &sql) {
    return QCryptographicHash::hash(
        QByteArray::fromRawData(sql.data(), static_cast<qsizetype>(sql.size())),
        QCryptographicHash::Sha384);
}

void runMigrations(sqlite3 *db, const std::vector<Migration> &migrations) {
    createTable(db);
    if (const auto dirty = dirtyVersion(db))
        throw CommandFailure("migration " + std::to_string(*dirty) +
                             " is partially applied; fix and remove row from `" + table() +
                             "` table");

    const auto applied = appliedChecksums(db);
    for (const auto &[version, checksum] : applied) {
        const bool known =
            std::any_of(migrations.begin(), migrations.end(),
                        [v = version](const Migration &m) { return m.version == v; });
        if (!known)
            throw CommandFailure("migration " + std::to_string(version) +
                                 " was previously applied but is missing in the resolved "
                                 "migrations");
    }

    for (const auto &migration : migrations) {
        const auto it = applied.find(migration.version);
        if (it == applied.end()) {
            apply(db, migration);
        } else if (it->second != migrationChecksum(migration.sql)) {
            throw CommandFailure("migration " + std::to_string(migration.version) +
                                 " was previously applied but has been modified");
        }
    }
}

std::vector<Migration> tideloomMigrations() {
    return {{1, "create_core_tables", kCreateCoreTables},
            {2, "add_preferences_table", kAddPreferencesTable},
            {3, "key_slack_mentions_by_channel", kKeySlackMentionsByChannel},
            {4, "add_sync_states_table", kAddSyncStatesTable}};
}

} // namespace tideloom::db
