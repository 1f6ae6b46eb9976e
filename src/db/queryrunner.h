#pragma once

#include "src/shell/command.h"

#include <string>
#include <string_view>

struct sqlite3;

namespace tideloom::db {

class StatementCache;

// Runs every statement of `query` in order, binding `values` positionally by JSON kind, and
// answers [rows changed, last insert rowid of `db`]. A transaction the text begins must end in
// the same text: one left open, or interrupted by a failure, is rolled back (and the command
// fails), so no connection goes back to the pool inside a transaction.
shell::Json executeQuery(sqlite3 *db, StatementCache &cache, const std::string &query,
                         const shell::Json &values);

// Runs every statement of `query` like executeQuery and answers the rows they return, each an
// object keyed by column name, values by storage class.
shell::Json selectQuery(sqlite3 *db, StatementCache &cache, const std::string &query,
                        const shell::Json &values);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

} // namespace tideloom::db
