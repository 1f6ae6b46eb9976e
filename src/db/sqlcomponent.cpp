#include "src/db/sqlcomponent.h"

#include "src/db/queryrunner.h"
#include "src/db/sqliteerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace tideloom::db {

using shell::ArgType;
using shell::CommandFailure;
using shell::Execution;
using shell::Json;

namespace {

// A new database file starts in WAL mode; the mode is kept in the file from then on.
void createDatabaseFile(const std::string &path) {
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::optional<std::string> error;
    if (rc != SQLITE_OK) {
        error = db ? databaseErrorText(db) : databaseErrorText(rc, sqlite3_errstr(rc));
    } else {
        sqlite3_extended_result_codes(db, 1);
        if (sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
            error = databaseErrorText(db);
    }
    sqlite3_close_v2(db);
    if (error)
        throw CommandFailure(*error);
}

} // namespace

SqlComponent::SqlComponent(QString configDir, PoolOptions poolOptions)
    : configDir_(std::move(configDir)), poolOptions_(std::move(poolOptions)) {}

SqlComponent::~SqlComponent() {
    closeAll();
}

void SqlComponent::addMigrations(const std::string &db, std::vector<Migration> migrations) {
    std::lock_guard lock(pendingMutex_);
    pending_[db] = std::move(migrations);
}

std::optional<std::vector<Migration>> SqlComponent::takeMigrations(const std::string &db) {
    std::lock_guard lock(pendingMutex_);
    const auto it = pending_.find(db);
    if (it == pending_.end())
        return std::nullopt;
    auto migrations = std::move(it->second);
    pending_.erase(it);
    return migrations;
}

Json SqlComponent::load(const std::string &db) {
    const auto colon = db.find(':');
    if (colon == std::string::npos || db.compare(0, colon, "sqlite") != 0)
        throw CommandFailure("invalid connection url: " + db);

    std::lock_guard loading(loadMutex_);
    if (configDir_.isEmpty())
        throw CommandFailure("unable to determine the application configuration directory");
    if (!QDir().mkpath(configDir_))
        throw CommandFailure("unable to create the application configuration directory " +
                             configDir_.toStdString());

    const std::string path =
        QDir(configDir_).filePath(QString::fromStdString(db.substr(colon + 1))).toStdString();
    if (!QFileInfo::exists(QString::fromStdString(path)))
        createDatabaseFile(path);

    auto pool = std::make_shared<ConnectionPool>(path, poolOptions_);
    if (auto migrations = takeMigrations(db)) {
        // The database becomes visible to other commands only once it is up to date.
        try {
            auto lease = pool->acquire();
            runMigrations(lease->handle(), *migrations);
        } catch (...) {
            pool->close();
            throw;
        }
    }

    std::shared_ptr<ConnectionPool> replaced;
    {
        std::unique_lock lock(registryMutex_);
        replaced = std::exchange(open_[db], pool);
    }
    if (replaced)
        replaced->close();
    return db;
}

Json SqlComponent::checkFolder(const std::string &db) {
    const auto colon = db.find(':');
    if (colon == std::string::npos || db.compare(0, colon, "sqlite") != 0)
        throw CommandFailure("invalid connection url: " + db);
    if (configDir_.isEmpty())
        throw CommandFailure("unable to determine the application configuration directory");
    const QString folder = QDir(configDir_).absolutePath();
    Json answer{{"path", QDir(folder).filePath(QString::fromStdString(db.substr(colon + 1)))
                             .toStdString()},
                {"folder", folder.toStdString()},
                {"writable", true},
                {"full", false}};
    const auto failed = [&answer](int error) {
        if (error == ENOSPC || error == EDQUOT)
            answer["full"] = true;
        else
            answer["writable"] = false;
    };
    if (!QDir().mkpath(folder)) {
        answer["writable"] = false;
        return answer;
    }
    const QByteArray probe =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".write-check-%1").arg(::getpid())));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        failed(errno);
        return answer;
    }
    // As much as a few of the database's own pages.
    static const char block[16384] = {};
    const ssize_t written = ::write(fd, block, sizeof block);
    int error = written < 0 ? errno : ENOSPC; // a short write: the space ran out
    if (written == static_cast<ssize_t>(sizeof block))
        error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    ::unlink(probe.constData());
    if (error != 0)
        failed(error);
    return answer;
}

std::shared_ptr<ConnectionPool> SqlComponent::pool(const std::string &db) const {
    std::shared_lock lock(registryMutex_);
    const auto it = open_.find(db);
    return it == open_.end() ? nullptr : it->second;
}

std::shared_ptr<ConnectionPool> SqlComponent::openPool(const std::string &db) const {
    auto found = pool(db);
    if (!found)
        throw CommandFailure("database " + db + " not loaded");
    return found;
}

Json SqlComponent::execute(const std::string &db, const std::string &query, const Json &values) {
    const auto pool = openPool(db);
    auto connection = pool->acquire();
    return executeQuery(connection->handle(), connection->statements(), query, values);
}

Json SqlComponent::select(const std::string &db, const std::string &query, const Json &values) {
    const auto pool = openPool(db);
    auto connection = pool->acquire();
    return selectQuery(connection->handle(), connection->statements(), query, values);
}

Json SqlComponent::close(const std::optional<std::string> &db) {
    if (db) {
        openPool(*db)->close(); // the entry stays registered, closed
        return true;
    }
    closeAll();
    return true;
}

void SqlComponent::closeAll() {
    std::vector<std::shared_ptr<ConnectionPool>> pools;
    {
        std::shared_lock lock(registryMutex_);
        for (const auto &[name, pool] : open_)
            pools.push_back(pool);
    }
    for (const auto &pool : pools)
        pool->close();
}

std::vector<shell::CommandSpec> SqlComponent::commands() {
    std::vector<shell::CommandSpec> commands;
    commands.push_back(
        {"plugin:sql|load", {{"db", ArgType::Text}}, Execution::Sql, [this](const Json &a) {
             return load(a["db"].get<std::string>());
         }});
    commands.push_back(
        {"plugin:sql|execute",
         {{"db", ArgType::Text}, {"query", ArgType::Text}, {"values", ArgType::ValueList}},
         Execution::Sql,
         [this](const Json &a) {
             return execute(a["db"].get<std::string>(), a["query"].get<std::string>(), a["values"]);
         }});
    commands.push_back(
        {"plugin:sql|select",
         {{"db", ArgType::Text}, {"query", ArgType::Text}, {"values", ArgType::ValueList}},
         Execution::Sql,
         [this](const Json &a) {
             return select(a["db"].get<std::string>(), a["query"].get<std::string>(), a["values"]);
         }});
    commands.push_back(
        {"data_folder_check", {{"db", ArgType::Text}}, Execution::Sql, [this](const Json &a) {
             return checkFolder(a["db"].get<std::string>());
         }});
    commands.push_back({"plugin:sql|close",
                        {{"db", ArgType::OptionalText}},
                        Execution::Sql,
                        [this](const Json &a) {
                            std::optional<std::string> db;
                            if (!a["db"].is_null())
                                db = a["db"].get<std::string>();
                            return close(db);
                        }});
    return commands;
}

} // namespace tideloom::db
