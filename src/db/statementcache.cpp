#include "src/db/statementcache.h"

#include <sqlite3.h>

namespace tideloom::db {

StatementCache::StatementCache(sqlite3 *db, std::size_t capacity) : db_(db), capacity_(capacity) {}

StatementCache::~StatementCache() {
    clear();
}

sqlite3_stmt *StatementCache::find(const std::string &query) {
    const auto it = byQuery_.find(query);
    if (it == byQuery_.end())
        return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->statement;
}

void StatementCache::insert(const std::string &query, sqlite3_stmt *statement) {
    if (capacity_ == 0) {
        sqlite3_finalize(statement);
        return;
    }
    if (const auto it = byQuery_.find(query); it != byQuery_.end()) {
        sqlite3_finalize(it->second->statement);
        order_.erase(it->second);
        byQuery_.erase(it);
    }
    while (order_.size() >= capacity_) {
        sqlite3_finalize(order_.back().statement);
        byQuery_.erase(order_.back().query);
        order_.pop_back();
    }
    order_.push_front({query, statement});
    byQuery_.emplace(query, order_.begin());
}

void StatementCache::clear() {
    for (auto &entry : order_)
        sqlite3_finalize(entry.statement);
    order_.clear();
    byQuery_.clear();
}

} // namespace tideloom::db
