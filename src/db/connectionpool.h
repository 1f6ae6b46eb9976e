#pragma once

#include "src/db/statementcache.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace tideloom::db {

struct PoolOptions {
    using Clock = std::chrono::steady_clock;

    std::size_t maxConnections = 10;
    std::chrono::milliseconds acquireTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds idleTimeout = std::chrono::minutes(10);
    std::chrono::milliseconds maxLifetime = std::chrono::minutes(30);
    std::size_t statementCacheCapacity = 100;
    std::chrono::milliseconds busyTimeout = std::chrono::seconds(5);
    // Decides when a connection has been idle or alive too long (tests move it by hand).
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// One open SQLite connection: foreign keys on, extended result codes, a busy timeout, and its
// own cache of prepared statements.
class PooledConnection {
  public:
    PooledConnection(const std::string &path, const PoolOptions &options); // throws CommandFailure
    ~PooledConnection();
    PooledConnection(const PooledConnection &) = delete;
    PooledConnection &operator=(const PooledConnection &) = delete;

    sqlite3 *handle() const { return db_; }
    StatementCache &statements() { return *statements_; }

    PoolOptions::Clock::time_point openedAt;
    PoolOptions::Clock::time_point idleSince;

  private:
    sqlite3 *db_ = nullptr;
    std::unique_ptr<StatementCache> statements_;
};

// Connections to one database file, opened on demand up to a limit. A caller waits for a free
// one up to the acquire timeout. Idle connections close after the idle timeout and none lives
// past its lifetime. Closing the pool fails every later acquire; connections in use close when
// they are handed back.
class ConnectionPool {
  public:
    ConnectionPool(std::string path, PoolOptions options = {});
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    // A connection for the length of one command; handed back when the lease ends.
    class Lease {
      public:
        Lease(ConnectionPool *pool, std::unique_ptr<PooledConnection> connection)
            : pool_(pool), connection_(std::move(connection)) {}
        Lease(Lease &&other) noexcept = default;
        Lease &operator=(Lease &&) = delete;
        ~Lease();

        PooledConnection &operator*() const { return *connection_; }
        PooledConnection *operator->() const { return connection_.get(); }

      private:
        ConnectionPool *pool_;
        std::unique_ptr<PooledConnection> connection_;
    };

    // Throws CommandFailure with the pool's closed or timed-out text, or the open failure.
    Lease acquire();
    void close();
    bool isClosed() const;

    // Connections open now, in use or idle.
    std::size_t openConnections() const;
    // Closes the idle connections whose idle time or lifetime has run out; answers how many.
    std::size_t closeExpired();

  private:
    void release(std::unique_ptr<PooledConnection> connection);
    bool expired(const PooledConnection &connection, PoolOptions::Clock::time_point now) const;
    void reapLoop();

    const std::string path_;
    const PoolOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::condition_variable reaperWake_;
    bool closed_ = false;
    std::size_t open_ = 0;
    std::vector<std::unique_ptr<PooledConnection>> idle_; // most recently used last
    std::thread reaper_;
};

} // namespace tideloom::db
