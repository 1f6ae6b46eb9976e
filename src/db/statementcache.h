#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace tideloom::db {

// A connection's prepared statements by query text, least recently used dropped first, so the
// UI layer's repeated statements are prepared once per connection.
class StatementCache {
  public:
    StatementCache(sqlite3 *db, std::size_t capacity);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // The cached statement for `query`, or nullptr.
    sqlite3_stmt *find(const std::string &query);
    // Takes ownership of `statement`; may finalize the least recently used one.
    void insert(const std::string &query, sqlite3_stmt *statement);
    void clear();

    std::size_t size() const { return order_.size(); }
    std::size_t capacity() const { return capacity_; }

  private:
    struct Entry {
        std::string query;
        sqlite3_stmt *statement;
    };

    sqlite3 *db_;
    std::size_t capacity_;
    std::list<Entry> order_; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> byQuery_;
};

} // namespace tideloom::db
