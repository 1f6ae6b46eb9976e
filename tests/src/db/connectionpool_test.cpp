/*
 * Tests a pool of SQLite connections at two levels. One fixture builds pools straight on a
 * temporary database and moves their clock by hand, so idle time and age can be checked to the
 * second without waiting. The other loads a database through a host and sends it a hundred
 * commands at once, gathering the replies by index under a mutex because they may come in any
 * order. Both make their directories below the path in TIDELOOM_TEST_SCRATCH, which has to exist
 * before the run.
 */
#include "src/db/connectionpool.h"
#include "src/db/queryrunner.h"
#include "src/db/sqlcomponent.h"
#include "src/host/host.h"
#include "src/shell/dispatcher.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using tideloom::db::ConnectionPool;
using tideloom::db::PoolOptions;
using tideloom::shell::CommandFailure;
using tideloom::shell::Json;
using tideloom::shell::Reply;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand, read by the pool from several threads.
class ManualClock {
  public:
    // Returns a copy taken under the lock, so a reader on another thread cannot see a time half
    // changed by advance().
    PoolOptions::Clock::time_point now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Only the stored time changes here; nothing in the pool is woken by it. Tests therefore call
    // closeExpired() themselves after moving the clock.
    void advance(PoolOptions::Clock::duration by) {
        std::lock_guard lock(mutex_);
        now_ += by;
    }

  private:
    // Mutable so that now() can lock it and still be const.
    mutable std::mutex mutex_;
    // The starting point is arbitrary, as the tests depend only on the differences made by
    // advance().
    PoolOptions::Clock::time_point now_ = PoolOptions::Clock::now();
};

class PoolTest : public ::testing::Test {
  protected:
    // WAL mode is recorded in the database file itself, so setting it once here also holds for the
    // connections the pools open later.
    void SetUp() override {
        path_ = dir_.filePath(QStringLiteral("pool.db")).toStdString();
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // The returned clock function captures the fixture, so a pool using it must not outlive the
    // test. Pools local to a test body meet this, because the fixture is destroyed after the body
    // ends.
    PoolOptions options() {
        PoolOptions o;
        o.now = [this] { return clock_.now(); };
        return o;
    }

    // Turns a thrown CommandFailure into its text, so a test can compare messages directly. When
    // nothing is thrown the fixed answer makes the mismatch readable. Other exception types pass
    // through.
    static std::string failureOf(const std::function<void()> &action) {
        try {
            action();
        } catch (const CommandFailure &failure) {
            return failure.what();
        }
        return "no failure";
    }

    QTemporaryDir dir_{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                       QStringLiteral("/pool-XXXXXX")};
    std::string path_;
    ManualClock clock_;
};

// Comparing raw handles tells reuse from reopening: the same address while the pool keeps the
// connection open means the same connection.
TEST_F(PoolTest, OpensConnectionsOnDemandAndReusesThem) {
    ConnectionPool pool(path_, options());
    EXPECT_EQ(pool.openConnections(), 0u);
    sqlite3 *first = nullptr;
    {
        auto lease = pool.acquire();
        first = lease->handle();
        EXPECT_EQ(pool.openConnections(), 1u);
    }
    {
        auto lease = pool.acquire();
        EXPECT_EQ(lease->handle(), first);
        // The only idle connection is already leased at this point, so the pool has to open
        // another.
        auto second = pool.acquire();
        EXPECT_NE(second->handle(), first);
        EXPECT_EQ(pool.openConnections(), 2u);
    }
    EXPECT_EQ(pool.openConnections(), 2u);
}

TEST_F(PoolTest, WaitsForAFreeConnectionUpToTheTimeout) {
    auto o = options();
    o.maxConnections = 2;
    // Nobody moves the manual clock in this test, so the wait must be measured in real time for
    // the third acquire to give up.
    o.acquireTimeout = 50ms;
    ConnectionPool pool(path_, o);
    auto a = pool.acquire();
    std::optional<ConnectionPool::Lease> b(pool.acquire());
    EXPECT_EQ(failureOf([&] { pool.acquire(); }),
              "pool timed out while waiting for an open connection");
    // The failed wait neither opened a third connection nor lost one of the two in use.
    EXPECT_EQ(pool.openConnections(), 2u);

    // A caller waiting at the limit gets the connection another hands back.
    o.maxConnections = 1;
    // Long enough that a slow machine does not turn the hand-over below into a timeout.
    o.acquireTimeout = 30s;
    ConnectionPool single(path_, o);
    std::optional<ConnectionPool::Lease> held(single.acquire());
    sqlite3 *heldHandle = (*held)->handle();
    std::atomic<sqlite3 *> got = nullptr;
    // The lease is a temporary that ends with this statement, so the connection goes back at once.
    // Only the pointer's value is kept for comparison.
    std::thread waiter([&] { got = single.acquire()->handle(); });
    // The waiter may not have asked yet when the connection goes back. Either order gives the same
    // result: it is handed over or found idle.
    held.reset();
    waiter.join();
    EXPECT_EQ(got.load(), heldHandle);
    EXPECT_EQ(single.openConnections(), 1u);
}

TEST_F(PoolTest, AClosedPoolRefusesAndClosesWhatIsHandedBack) {
    ConnectionPool pool(path_, options());
    // Held in an optional so the lease can be ended at a chosen moment, after the pool has been
    // closed.
    std::optional<ConnectionPool::Lease> inUse(pool.acquire());
    { auto idle = pool.acquire(); }
    EXPECT_EQ(pool.openConnections(), 2u);
    pool.close();
    EXPECT_TRUE(pool.isClosed());
    EXPECT_EQ(pool.openConnections(), 1u); // the idle one closed at once
    EXPECT_EQ(failureOf([&] { pool.acquire(); }),
              "attempted to acquire a connection on a closed pool");
    // Handing a connection back to a closed pool closes it instead of keeping it idle, which takes
    // the count from 1 to 0.
    inUse.reset();
    EXPECT_EQ(pool.openConnections(), 0u);
}

TEST_F(PoolTest, ClosingWakesCallersWaitingForAConnection) {
    auto o = options();
    o.maxConnections = 1;
    ConnectionPool pool(path_, o);
    // Stays leased until the test ends, so the waiter cannot succeed through a returned
    // connection; only the closing can release it.
    auto held = pool.acquire();
    std::string failure;
    // Whether the thread asks before or after the close, the message is the same. The string is
    // read only after join().
    std::thread waiter([&] { failure = failureOf([&] { pool.acquire(); }); });
    pool.close();
    waiter.join();
    EXPECT_EQ(failure, "attempted to acquire a connection on a closed pool");
}

// The pool's own reaper may get there first once a deadline has passed, so the checks are on
// what is open, not on who closed it.
TEST_F(PoolTest, IdleConnectionsCloseAfterTenMinutes) {
    ConnectionPool pool(path_, options());
    {
        auto a = pool.acquire();
        auto b = pool.acquire();
    }
    // One second short of the limit, so neither connection may close yet.
    clock_.advance(9min + 59s);
    EXPECT_EQ(pool.closeExpired(), 0u);
    EXPECT_EQ(pool.openConnections(), 2u);
    {
        auto a = pool.acquire(); // used again: its idle time starts over
    }
    // Now the untouched connection has been idle for exactly 10 minutes and closes, so the limit
    // is inclusive. The one used at 9:59 has been idle for one second and stays.
    clock_.advance(1s);
    pool.closeExpired();
    EXPECT_EQ(pool.openConnections(), 1u);
    clock_.advance(10min);
    pool.closeExpired();
    EXPECT_EQ(pool.openConnections(), 0u);
}

TEST_F(PoolTest, EveryConnectionIsReplacedAfterThirtyMinutes) {
    ConnectionPool pool(path_, options());
    sqlite3 *old = nullptr;
    for (int i = 0; i < 5; ++i) { // kept busy, never idle for long: minutes 0 to 25
        auto lease = pool.acquire();
        if (!old)
            old = lease->handle();
        EXPECT_EQ(lease->handle(), old);
        // The clock moves while the lease is held, so the connection returns with no idle time.
        // The loop acquires at minutes 0, 5, 10, 15 and 20.
        clock_.advance(5min);
    }
    EXPECT_EQ(pool.openConnections(), 1u);
    {
        auto lease = pool.acquire();
        EXPECT_EQ(lease->handle(), old);
        clock_.advance(5min); // thirty minutes old when handed back
    }
    EXPECT_EQ(pool.openConnections(), 0u);
    // The new handle is not compared with the old one, since a freed address may be used again.
    auto fresh = pool.acquire();
    EXPECT_EQ(pool.openConnections(), 1u);
}

TEST_F(PoolTest, AnIdleConnectionPastItsLifetimeCloses) {
    ConnectionPool pool(path_, options());
    for (int i = 0; i < 3; ++i) { // used every 9 minutes: never idle for ten
        auto lease = pool.acquire();
        clock_.advance(9min);
    }
    // The connection went back at minute 27, so this brings it to 29.
    clock_.advance(2min);
    EXPECT_EQ(pool.closeExpired(), 0u); // 29 minutes old, idle for 2
    EXPECT_EQ(pool.openConnections(), 1u);
    // At minute 30 it has been idle for only 3, so its age and not the ten-minute idle limit must
    // be what closes it.
    clock_.advance(1min);
    pool.closeExpired();
    EXPECT_EQ(pool.openConnections(), 0u);
    auto fresh = pool.acquire();
    EXPECT_EQ(pool.openConnections(), 1u);
}

TEST_F(PoolTest, EachConnectionCachesUpToAHundredStatements) {
    ConnectionPool pool(path_, options());
    auto lease = pool.acquire();
    // The cache belongs to the connection because a prepared statement works only on the
    // connection that prepared it.
    auto &cache = lease->statements();
    for (int i = 0; i < 150; ++i)
        tideloom::db::selectQuery(lease->handle(), cache, "SELECT " + std::to_string(i) + " AS n",
                                  Json::array());
    // With 150 different texts and room for 100, numbers 0 to 49 have been dropped and 50 to 149
    // remain.
    EXPECT_EQ(cache.size(), 100u);
    EXPECT_EQ(cache.find("SELECT 10 AS n"), nullptr); // the oldest were dropped
    sqlite3_stmt *kept = cache.find("SELECT 149 AS n");
    ASSERT_NE(kept, nullptr);
    // Running it again uses the same prepared statement, with fresh bindings.
    EXPECT_EQ(tideloom::db::selectQuery(lease->handle(), cache, "SELECT 149 AS n", Json::array()),
              Json::parse(R"([{"n":149}])"));
    EXPECT_EQ(cache.find("SELECT 149 AS n"), kept);
    EXPECT_EQ(tideloom::db::selectQuery(lease->handle(), cache, "SELECT ? AS v", {"a"}),
              Json::parse(R"([{"v":"a"}])"));
    // Resetting an SQLite statement keeps its bindings, so without clearing them the cached
    // statement would answer "a" again. A parameter with no value reads as null.
    EXPECT_EQ(tideloom::db::selectQuery(lease->handle(), cache, "SELECT ? AS v", Json::array()),
              Json::parse(R"([{"v":null}])"));
}

TEST_F(PoolTest, SeveralStatementsInOneTextRunInOrder) {
    ConnectionPool pool(path_, options());
    auto lease = pool.acquire();
    auto &cache = lease->statements();
    // Values are handed out across statements in order: the first INSERT takes "a", the second "b"
    // and "c". The answer holds the total of rows changed, 1 + 2, and the last rowid, 3.
    EXPECT_EQ(tideloom::db::executeQuery(lease->handle(), cache,
                                         "CREATE TABLE s (v); INSERT INTO s VALUES (?); -- done\n"
                                         "INSERT INTO s VALUES (?), (?);",
                                         {"a", "b", "c"}),
              Json::array({3, 3}));
    // Rows from both statements come back in one array, even though their columns differ.
    EXPECT_EQ(tideloom::db::selectQuery(lease->handle(), cache,
                                        "SELECT v FROM s WHERE v = ?; SELECT count(*) AS n FROM s",
                                        {"b"}),
              Json::parse(R"([{"v":"b"},{"n":3}])"));
}

// A hundred commands in flight at once on the application's pool.
class PoolConcurrency : public ::testing::Test {
  protected:
    // The load must come first, since commands on an unloaded identifier are refused. Its
    // migrations also create the preferences table used below.
    void SetUp() override {
        ASSERT_TRUE(tideloom::test::call(host_.dispatcher(), "plugin:sql|load",
                                         {{"db", "sqlite:tideloom.db"}})
                        .ok);
    }

    // Callbacks hold this by reference, so it must live until the last reply has arrived.
    struct Answers {
        std::mutex mutex;
        std::map<int, Reply> byIndex;
    };

    void dispatch(Answers &answers, int index, const std::string &name, const std::string &query,
                  const Json &values) {
        host_.dispatcher().dispatch(
            name, {{"db", "sqlite:tideloom.db"}, {"query", query}, {"values", values}},
            [&answers, index](Reply reply) {
                std::lock_guard lock(answers.mutex);
                answers.byIndex.emplace(index, std::move(reply));
            });
    }

    // Returns void because ASSERT_TRUE needs that. The lock is taken again for each poll, leaving
    // callbacks free to add replies in between.
    void waitFor(Answers &answers, std::size_t count) {
        ASSERT_TRUE(tideloom::test::waitUntil(
            [&] {
                std::lock_guard lock(answers.mutex);
                return answers.byIndex.size() == count;
            },
            60s));
    }

    Json select(const std::string &query) {
        const Reply reply = tideloom::test::call(
            host_.dispatcher(), "plugin:sql|select",
            {{"db", "sqlite:tideloom.db"}, {"query", query}, {"values", Json::array()}});
        EXPECT_TRUE(reply.ok) << reply.error;
        return reply.value;
    }

    QTemporaryDir dir_{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                       QStringLiteral("/concurrency-XXXXXX")};
    // Declared after dir_, so the host is destroyed before its directory is removed.
    tideloom::host::Host host_{dir_.filePath(QStringLiteral("data"))};
};

TEST_F(PoolConcurrency, AHundredExecutesAndSelectsAllAnswerCorrectly) {
    Answers answers;
    for (int i = 0; i < 100; ++i) {
        if (i % 2 == 0) {
            dispatch(answers, i, "plugin:sql|execute",
                     "INSERT INTO preferences (key, value) VALUES (?, ?)",
                     {"key-" + std::to_string(i), "value-" + std::to_string(i)});
        } else {
            dispatch(answers, i, "plugin:sql|select", "SELECT ? AS echo, ? + 1 AS next",
                     {"select-" + std::to_string(i), i});
        }
    }
    waitFor(answers, 100);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const Reply &reply = answers.byIndex.at(i);
        ASSERT_TRUE(reply.ok) << reply.error;
        if (i % 2 == 0) {
            EXPECT_EQ(reply.value.at(0), 1);
        } else {
            ASSERT_EQ(reply.value.size(), 1u);
            EXPECT_EQ(reply.value[0]["echo"], "select-" + std::to_string(i));
            // JSON numbers bind as REAL, so for i = 1 the sum comes back as 2.0.
            EXPECT_EQ(reply.value[0]["next"], i + 1.0);
        }
    }
    const Json stored = select("SELECT key, value FROM preferences ORDER BY key");
    ASSERT_EQ(stored.size(), 50u);
    // Cutting "value-" and "key-" leaves the number on both sides, for example "42" and "42", so a
    // value stored under another command's key would show.
    for (const auto &row : stored)
        EXPECT_EQ(row["value"].get<std::string>().substr(6),
                  row["key"].get<std::string>().substr(4));
    // A hundred commands at once must share at most ten connections.
    EXPECT_LE(host_.sql().pool("sqlite:tideloom.db")->openConnections(), 10u);
}

TEST_F(PoolConcurrency, ConcurrentWritersSerialiseAndNoneIsLost) {
    ASSERT_TRUE(tideloom::test::call(host_.dispatcher(), "plugin:sql|execute",
                                     {{"db", "sqlite:tideloom.db"},
                                      {"query", "INSERT INTO preferences VALUES ('counter', 0)"},
                                      {"values", Json::array()}})
                    .ok);
    Answers answers;
    // Two kinds of writer interleaved: read-modify-write on one row, and new rows.
    for (int i = 0; i < 100; ++i) {
        // The read and the write are one UPDATE statement, so SQLite's write lock covers both and
        // no increment can be lost between them.
        if (i % 2 == 0)
            dispatch(answers, i, "plugin:sql|execute",
                     "UPDATE preferences SET value = CAST(value AS INTEGER) + 1 WHERE key = "
                     "'counter'",
                     Json::array());
        else
            dispatch(answers, i, "plugin:sql|execute",
                     "INSERT INTO preferences (key, value) VALUES (?, 'x')",
                     {"row-" + std::to_string(i)});
    }
    waitFor(answers, 100);
    for (const auto &[index, reply] : answers.byIndex) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.value.at(0), 1);
    }
    // The fifty even indexes each add 1 to 0. The result is a string because the value column is
    // text.
    EXPECT_EQ(select("SELECT value FROM preferences WHERE key = 'counter'"),
              Json::parse(R"([{"value":"50"}])"));
    EXPECT_EQ(select("SELECT count(*) AS n FROM preferences WHERE key LIKE 'row-%'"),
              Json::parse(R"([{"n":50}])"));
}

} // namespace
