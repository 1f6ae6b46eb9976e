#pragma once

#include <string>

struct sqlite3;

namespace tideloom::db {

// The text of the last failure on `db`: "error returned from database: (code: N) MESSAGE", with
// SQLite's extended result code.
std::string databaseErrorText(sqlite3 *db);
std::string databaseErrorText(int extendedCode, const std::string &message);

// Throws a CommandFailure carrying databaseErrorText(db).
[[noreturn]] void throwDatabaseError(sqlite3 *db);

} // namespace tideloom::db
