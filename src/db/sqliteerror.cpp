#include "src/db/sqliteerror.h"

#include "src/shell/command.h"

#include <sqlite3.h>

namespace tideloom::db {

std::string databaseErrorText(int extendedCode, const std::string &message) {
    return "error returned from database: (code: " + std::to_string(extendedCode) + ") " + message;
}

std::string databaseErrorText(sqlite3 *db) {
    return databaseErrorText(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

void throwDatabaseError(sqlite3 *db) {
    throw shell::CommandFailure(databaseErrorText(db));
}

} // namespace tideloom::db
