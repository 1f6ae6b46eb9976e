#include "src/db/queryrunner.h"

#include "src/db/sqliteerror.h"
#include "src/db/statementcache.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace tideloom::db {

using shell::CommandFailure;
using shell::Json;

namespace {

// Binds the list of values to the statements of one query in order: each statement takes as
// many values as it has parameters, numbered parameters counting as SQLite counts them.
class Binder {
  public:
    explicit Binder(const Json &values) : values_(values) {}

    void bind(sqlite3 *db, sqlite3_stmt *statement) {
        const int count = sqlite3_bind_parameter_count(statement);
        for (int index = 1; index <= count && next_ < values_.size(); ++index, ++next_) {
            if (bindValue(statement, index, values_[next_]) != SQLITE_OK)
                throwDatabaseError(db);
        }
    }

    // More values than parameters is the caller's mistake; say so as SQLite would have.
    void checkAllUsed() const {
        if (next_ < values_.size())
            throw CommandFailure(databaseErrorText(SQLITE_RANGE, sqlite3_errstr(SQLITE_RANGE)));
    }

  private:
    // Strings bind in place (the list outlives the statement's run and the bindings are
    // cleared after it); texts made here are copied by SQLite.
    static int bindValue(sqlite3_stmt *statement, int index, const Json &value) {
        switch (value.type()) {
        case Json::value_t::null:
            return sqlite3_bind_null(statement, index);
        case Json::value_t::string: {
            const auto &text = value.get_ref<const std::string &>();
            return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                                       SQLITE_UTF8);
        }
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            // Every number binds as REAL, integers included.
            return sqlite3_bind_double(statement, index, value.get<double>());
        default: {
            const std::string text = value.dump();
            return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
        }
    }

    const Json &values_;
    std::size_t next_ = 0;
};

// Collects the rows of a select.
class RowCollector {
  public:
    // A statement of a text of several may reuse the memory of the one before it.
    void startStatement() { namesOf_ = nullptr; }

    void add(sqlite3_stmt *statement) {
        if (statement != namesOf_)
            readColumns(statement);
        Json::object_t fields;
        // In key order, each insertion lands at the end of the map: no searching.
        for (const auto &[name, column] : layout_)
            fields.emplace_hint(fields.end(), *name, value(statement, column));
        rows_.push_back(Json(std::move(fields)));
    }

    Json take() { return std::move(rows_); }

  private:
    static Json value(sqlite3_stmt *statement, int i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(statement, i);
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, i);
        case SQLITE_TEXT: {
            const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
            if (!data)
                return nullptr;
            const std::string_view text(data, size);
            if (!isValidUtf8(text))
                return nullptr;
            return std::string(text);
        }
        case SQLITE_BLOB: {
            const auto *data =
                static_cast<const unsigned char *>(sqlite3_column_blob(statement, i));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
            Json bytes = Json::array();
            auto &items = bytes.get_ref<Json::array_t &>();
            items.reserve(size);
            for (std::size_t k = 0; k < size; ++k)
                items.emplace_back(static_cast<std::uint64_t>(data[k]));
            return bytes;
        }
        default:
            return nullptr;
        }
    }

    // The keys of this statement's rows in key order, each with the column that gives its
    // value: for a repeated column name, the later column.
    void readColumns(sqlite3_stmt *statement) {
        const int count = sqlite3_column_count(statement);
        names_.clear();
        names_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const char *name = sqlite3_column_name(statement, i);
            names_.emplace_back(name ? name : "");
        }
        layout_.clear();
        for (int i = 0; i < count; ++i)
            layout_.emplace_back(&names_[static_cast<std::size_t>(i)], i);
        std::stable_sort(layout_.begin(), layout_.end(),
                         [](const auto &a, const auto &b) { return *a.first < *b.first; });
        // Of equal names, stable sorting left the later column last: keep that one.
        std::vector<std::pair<const std::string *, int>> unique;
        for (const auto &entry : layout_) {
            if (!unique.empty() && *unique.back().first == *entry.first)
                unique.back() = entry;
            else
                unique.push_back(entry);
        }
        layout_ = std::move(unique);
        namesOf_ = statement;
    }

    Json rows_ = Json::array();
    std::vector<std::string> names_;
    std::vector<std::pair<const std::string *, int>> layout_;
    sqlite3_stmt *namesOf_ = nullptr;
};

// Leaves a cached statement ready for its next use, or finalizes one that is not cached.
class StatementUse {
  public:
    StatementUse(sqlite3_stmt *statement, bool cached) : statement_(statement), cached_(cached) {}
    ~StatementUse() {
        if (cached_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        } else {
            sqlite3_finalize(statement_);
        }
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

  private:
    sqlite3_stmt *statement_;
    bool cached_;
};

struct Outcome {
    sqlite3_int64 changes = 0;
};

void step(sqlite3 *db, sqlite3_stmt *statement, RowCollector *rows, Outcome &outcome) {
    const sqlite3_int64 totalBefore = sqlite3_total_changes64(db);
    if (rows)
        rows->startStatement();
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            if (rows)
                rows->add(statement);
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        throwDatabaseError(db);
    }
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE, so a statement that
    // wrote nothing (a select, a schema change) must not report it again.
    if (sqlite3_total_changes64(db) != totalBefore)
        outcome.changes += sqlite3_changes64(db);
}

bool isBlank(const char *text) {
    for (; *text; ++text) {
        const char c = *text;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != ';')
            return false;
    }
    return true;
}

void runQuery(sqlite3 *db, StatementCache &cache, const std::string &query, const Json &values,
              RowCollector *rows, Outcome &outcome) {
    Binder binder(values);
    if (sqlite3_stmt *cached = cache.find(query)) {
        StatementUse use(cached, true);
        binder.bind(db, cached);
        binder.checkAllUsed();
        step(db, cached, rows, outcome);
        return;
    }

    // A text of one statement is prepared once and cached. A text of several is prepared one
    // statement at a time, each after the one before has run (it may create what the next
    // one names), and not cached.
    const char *tail = query.c_str();
    bool first = true;
    while (*tail) {
        sqlite3_stmt *statement = nullptr;
        const char *next = nullptr;
        const unsigned flags = first ? SQLITE_PREPARE_PERSISTENT : 0;
        if (sqlite3_prepare_v3(db, tail, -1, flags, &statement, &next) != SQLITE_OK)
            throwDatabaseError(db);
        tail = next;
        if (!statement) // only whitespace or a comment was left
            continue;
        const bool cacheIt = first && isBlank(tail);
        first = false;
        if (cacheIt)
            cache.insert(query, statement);
        StatementUse use(statement, cacheIt);
        binder.bind(db, statement);
        if (!*tail || isBlank(tail))
            binder.checkAllUsed();
        step(db, statement, rows, outcome);
    }
    binder.checkAllUsed();
}

// The next command may run on any connection of the pool, so a transaction lives within one
// command's text ("BEGIN; ...; COMMIT"). One that a failure interrupts is rolled back, and one
// the text leaves open is rolled back and fails the command: a connection handed back inside a
// transaction would keep the write lock from every other connection.
void runInOwnTransaction(sqlite3 *db, StatementCache &cache, const std::string &query,
                         const Json &values, RowCollector *rows, Outcome &outcome) {
    if (!sqlite3_get_autocommit(db)) // a caller's transaction (migrations): theirs to end
        return runQuery(db, cache, query, values, rows, outcome);
    try {
        runQuery(db, cache, query, values, rows, outcome);
    } catch (...) {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (!sqlite3_get_autocommit(db)) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw CommandFailure("a transaction begun by the statement was not ended; it was rolled "
                             "back");
    }
}

} // namespace

Json executeQuery(sqlite3 *db, StatementCache &cache, const std::string &query,
                  const Json &values) {
    Outcome outcome;
    runInOwnTransaction(db, cache, query, values, nullptr, outcome);
    return Json::array({outcome.changes, sqlite3_last_insert_rowid(db)});
}

Json selectQuery(sqlite3 *db, StatementCache &cache, const std::string &query, const Json &values) {
    Outcome outcome;
    RowCollector rows;
    runInOwnTransaction(db, cache, query, values, &rows, outcome);
    return rows.take();
}

bool isValidUtf8(std::string_view text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        // Most text is ASCII: skip it eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, sizeof chunk);
            if (chunk & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        std::uint32_t codePoint;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            codePoint = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            codePoint = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[k] & 0x3F);
        }
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
            codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

} // namespace tideloom::db
