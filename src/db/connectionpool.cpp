#include "src/db/connectionpool.h"

#include "src/db/sqliteerror.h"
#include "src/shell/command.h"

#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace tideloom::db {

using shell::CommandFailure;

PooledConnection::PooledConnection(const std::string &path, const PoolOptions &options) {
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string text =
            db_ ? databaseErrorText(db_) : databaseErrorText(rc, sqlite3_errstr(rc));
        sqlite3_close_v2(db_);
        throw CommandFailure(text);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(options.busyTimeout.count()));
    if (sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string text = databaseErrorText(db_);
        sqlite3_close_v2(db_);
        throw CommandFailure(text);
    }
    statements_ = std::make_unique<StatementCache>(db_, options.statementCacheCapacity);
    openedAt = idleSince = options.now();
}

PooledConnection::~PooledConnection() {
    statements_.reset();
    sqlite3_close_v2(db_);
}

ConnectionPool::Lease::~Lease() {
    if (connection_)
        pool_->release(std::move(connection_));
}

ConnectionPool::ConnectionPool(std::string path, PoolOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
    reaper_ = std::thread([this] { reapLoop(); });
}

ConnectionPool::~ConnectionPool() {
    close();
    reaper_.join();
}

bool ConnectionPool::expired(const PooledConnection &connection,
                             PoolOptions::Clock::time_point now) const {
    return now - connection.idleSince >= options_.idleTimeout ||
           now - connection.openedAt >= options_.maxLifetime;
}

ConnectionPool::Lease ConnectionPool::acquire() {
    const auto deadline = std::chrono::steady_clock::now() + options_.acquireTimeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_)
            throw CommandFailure("attempted to acquire a connection on a closed pool");
        const auto now = options_.now();
        std::vector<std::unique_ptr<PooledConnection>> stale;
        while (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            if (!expired(*connection, now))
                return Lease(this, std::move(connection));
            stale.push_back(std::move(connection));
            --open_;
        }
        if (open_ < options_.maxConnections) {
            ++open_;
            lock.unlock();
            stale.clear();
            try {
                return Lease(this, std::make_unique<PooledConnection>(path_, options_));
            } catch (...) {
                lock.lock();
                --open_;
                available_.notify_one();
                throw;
            }
        }
        if (available_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
            open_ >= options_.maxConnections && !closed_)
            throw CommandFailure("pool timed out while waiting for an open connection");
    }
}

void ConnectionPool::release(std::unique_ptr<PooledConnection> connection) {
    std::unique_lock lock(mutex_);
    const auto now = options_.now();
    if (closed_ || now - connection->openedAt >= options_.maxLifetime) {
        --open_;
        lock.unlock();
        connection.reset();
        available_.notify_one();
        return;
    }
    connection->idleSince = now;
    idle_.push_back(std::move(connection));
    lock.unlock();
    available_.notify_one();
    reaperWake_.notify_one();
}

void ConnectionPool::close() {
    std::vector<std::unique_ptr<PooledConnection>> idle;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        idle.swap(idle_);
        open_ -= idle.size();
    }
    idle.clear();
    available_.notify_all();
    reaperWake_.notify_all();
}

bool ConnectionPool::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t ConnectionPool::openConnections() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::size_t ConnectionPool::closeExpired() {
    std::vector<std::unique_ptr<PooledConnection>> stale;
    {
        std::lock_guard lock(mutex_);
        const auto now = options_.now();
        auto keep = std::partition(idle_.begin(), idle_.end(),
                                   [&](const auto &c) { return !expired(*c, now); });
        std::move(keep, idle_.end(), std::back_inserter(stale));
        idle_.erase(keep, idle_.end());
        open_ -= stale.size();
    }
    const auto count = stale.size();
    stale.clear();
    if (count)
        available_.notify_all();
    return count;
}

void ConnectionPool::reapLoop() {
    std::unique_lock lock(mutex_);
    while (!closed_) {
        // The earliest moment an idle connection runs out of idle time or lifetime.
        std::optional<PoolOptions::Clock::time_point> next;
        for (const auto &c : idle_) {
            const auto due =
                std::min(c->idleSince + options_.idleTimeout, c->openedAt + options_.maxLifetime);
            if (!next || due < *next)
                next = due;
        }
        if (!next) {
            reaperWake_.wait(lock);
        } else {
            const auto wait = *next - options_.now();
            if (wait > PoolOptions::Clock::duration::zero()) {
                reaperWake_.wait_for(lock, wait);
                continue;
            }
            lock.unlock();
            closeExpired();
            lock.lock();
        }
    }
}

} // namespace tideloom::db
