#include "src/db/sqlcomponent.h"

namespace tideloom::db {

using shell::ArgType;
using shell::Execution;
using shell::Json;

SqlComponent::SqlComponent(QString configDir) : configDir_(std::move(configDir)) {}
SqlComponent::~SqlComponent() { closeAll(); }

void SqlComponent::addMigrations(const std::string &, std::vector<Migration>) {}

Json SqlComponent::load(const std::string &db) { throw shell::CommandFailure("database " + db + " not loaded"); }
Json SqlComponent::execute(const std::string &db, const std::string &, const Json &)
{
    throw shell::CommandFailure("database " + db + " not loaded");
}
Json SqlComponent::select(const std::string &db, const std::string &, const Json &)
{
    throw shell::CommandFailure("database " + db + " not loaded");
}
Json SqlComponent::close(const std::optional<std::string> &) { return true; }
void SqlComponent::closeAll() {}

std::vector<shell::CommandSpec> SqlComponent::commands()
{
    std::vector<shell::CommandSpec> commands;
    commands.push_back({"plugin:sql|load", {{"db", ArgType::Text}}, Execution::Sql,
                        [this](const Json &a) { return load(a["db"].get<std::string>()); }});
    commands.push_back({"plugin:sql|execute",
                        {{"db", ArgType::Text}, {"query", ArgType::Text}, {"values", ArgType::ValueList}},
                        Execution::Sql, [this](const Json &a) {
                            return execute(a["db"].get<std::string>(), a["query"].get<std::string>(),
                                           a["values"]);
                        }});
    commands.push_back({"plugin:sql|select",
                        {{"db", ArgType::Text}, {"query", ArgType::Text}, {"values", ArgType::ValueList}},
                        Execution::Sql, [this](const Json &a) {
                            return select(a["db"].get<std::string>(), a["query"].get<std::string>(),
                                          a["values"]);
                        }});
    commands.push_back({"plugin:sql|close", {{"db", ArgType::OptionalText}}, Execution::Sql,
                        [this](const Json &a) {
                            std::optional<std::string> db;
                            if (!a["db"].is_null())
                                db = a["db"].get<std::string>();
                            return close(db);
                        }});
    return commands;
}

std::vector<Migration> tideloomMigrations() { return {}; }

} // namespace tideloom::db
