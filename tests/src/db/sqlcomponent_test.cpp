/*
 * Checks the SQL commands load, select, execute and close by sending them through a dispatcher and
 * comparing the JSON replies. A load creates the directory and file, applies the identifier's
 * migrations and registers a pool, and the other commands need that pool. Each test has a
 * temporary directory, and building a second host on it imitates a restart. Some tests open the
 * same file with a raw SQLite connection to prepare, damage or inspect it behind the host's back.
 * The last fixture uses a bare component instead of a host, so that migration lists can be chosen
 * before the load.
 */
#include "src/db/migrations.h"
#include "src/db/queryrunner.h"
#include "src/db/sqlcomponent.h"
#include "src/host/host.h"
#include "src/shell/dispatcher.h"
#include "tests/support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

using tideloom::db::Migration;
using tideloom::db::SqlComponent;
using tideloom::shell::Dispatcher;
using tideloom::shell::Json;
using tideloom::shell::Reply;

namespace {

// The text after the colon is the file name inside the host's data directory, which is where
// dbFile() looks for it.
const std::string kDb = "sqlite:tideloom.db";

// The first migration as the application ships it, written out again here so that any change
// to the shipped text shows up as a different digest.
const std::string kExpectedMigration1 =
    R"(-- Local on-device store (architecture.md §6). Deliberately holds no OAuth
-- tokens or credentials — those live in the OS keychain (architecture.md §4/§10).

create table if not exists mentions (
  id text primary key,
  connector_id text not null,
  source text not null,
  author text not null,
  context_title text not null,
  snippet text not null,
  full_context text not null,
  url text not null,
  due_date text,
  urgency_bucket text not null check (urgency_bucket in ('overdue', 'today', 'week', 'someday')),
  draft_reply text,
  thread_id text,
  parent_id text,
  status text not null check (status in ('new', 'draft_ready', 'snoozed', 'done')),
  created_at text not null,
  updated_at text not null
);

create index if not exists idx_mentions_status on mentions(status);
create index if not exists idx_mentions_urgency on mentions(urgency_bucket);
create index if not exists idx_mentions_thread on mentions(thread_id);

create table if not exists connections (
  connector_id text primary key,
  provider text not null,
  connected_as text not null,
  status text not null check (status in ('connected', 'disconnected', 'error')),
  connected_at text not null
);

create table if not exists sync_cursors (
  connector_id text primary key references connections(connector_id),
  cursor_value text,
  updated_at text not null
);

create table if not exists preferences (
  key text primary key,
  value text not null
);
)";

// The first migration already creates this table, so "if not exists" makes this one change nothing
// on a new database. It is still recorded with its own digest.
const std::string kExpectedMigration2 =
    "create table if not exists preferences (key text primary key, value text not null);";

// Produces the form in which select answers a BLOB, an array of byte numbers. The cast matters
// where char is signed: without it 0xff would become -1 instead of 255.
Json bytesOf(const QByteArray &data) {
    Json bytes = Json::array();
    for (const char c : data)
        bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
}

// Hashes the exact bytes of the text, so even one added space gives another digest. The result has
// 48 elements.
Json sha384(const std::string &text) {
    return bytesOf(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha384));
}

// Opens the database file directly, outside the application, to inspect or damage it.
class RawDatabase {
  public:
    // SQLite creates a missing file but not a missing directory, so the directory has to exist
    // before this is built.
    explicit RawDatabase(const QString &path) {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db_), SQLITE_OK);
    }
    // SQLite refuses to close a connection that still has prepared statements, so anything
    // prepared through get() must be finalized first.
    ~RawDatabase() { sqlite3_close(db_); }
    // Runs all statements in the text. SQLite allocates the error message and the caller must free
    // it; freeing null is harmless, so success needs no separate path.
    void exec(const std::string &sql) {
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
    }
    // The object keeps ownership; callers must not close the handle.
    sqlite3 *get() const { return db_; }

  private:
    sqlite3 *db_ = nullptr;
};

// A directory of its own per test, inside the scratch home.
class SqlTest : public ::testing::Test {
  protected:
    // Neither of the two levels below the temporary directory exists at first, so a load has to
    // create both.
    QString configDir() const { return dir_.filePath(QStringLiteral("data/app.tideloom.test")); }
    QString dbFile() const { return QDir(configDir()).filePath(QStringLiteral("tideloom.db")); }

    // Every host made by one test works on the same directory, so destroying one and making
    // another acts as quitting and starting again.
    std::unique_ptr<tideloom::host::Host> makeHost() {
        return std::make_unique<tideloom::host::Host>(configDir());
    }

    static Reply call(tideloom::host::Host &host, const std::string &name, const Json &args) {
        return tideloom::test::call(host.dispatcher(), name, args);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After an
    // unexpected error the test goes on with whatever value the reply holds.
    static Json ok(tideloom::host::Host &host, const std::string &name, const Json &args) {
        const Reply reply = call(host, name, args);
        EXPECT_TRUE(reply.ok) << name << ": " << reply.error;
        return reply.value;
    }
    // The counterpart of ok(): a success is the failure here, and its value is printed to show
    // what came back.
    static std::string error(tideloom::host::Host &host, const std::string &name,
                             const Json &args) {
        const Reply reply = call(host, name, args);
        EXPECT_FALSE(reply.ok) << name << " answered " << reply.value.dump();
        return reply.error;
    }
    static Json select(tideloom::host::Host &host, const std::string &query,
                       const Json &values = Json::array()) {
        return ok(host, "plugin:sql|select", {{"db", kDb}, {"query", query}, {"values", values}});
    }
    // The answer is an array of the rows changed and the last inserted rowid.
    static Json execute(tideloom::host::Host &host, const std::string &query,
                        const Json &values = Json::array()) {
        return ok(host, "plugin:sql|execute", {{"db", kDb}, {"query", query}, {"values", values}});
    }
    static std::string executeError(tideloom::host::Host &host, const std::string &query,
                                    const Json &values = Json::array()) {
        return error(host, "plugin:sql|execute",
                     {{"db", kDb}, {"query", query}, {"values", values}});
    }
    // The fixed column list and order let two results be compared as whole values.
    static Json bookkeeping(tideloom::host::Host &host) {
        return select(host, "SELECT version, description, installed_on, success, checksum, "
                            "execution_time FROM _tideloom_migrations ORDER BY version");
    }

    // A database that has been through a first start, left closed.
    void prepareMigratedDatabase() {
        // The host is destroyed at the end of this function, so the caller can open or damage the
        // file without it.
        auto host = makeHost();
        ASSERT_EQ(ok(*host, "plugin:sql|load", {{"db", kDb}}), kDb);
    }

    QTemporaryDir dir_{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                       QStringLiteral("/sql-XXXXXX")};
};

// The texts must stay exact to the byte. Their digests are stored in databases already migrated,
// and a different digest makes the next start refuse to load.
TEST_F(SqlTest, ShippedMigrationTextsAreExact) {
    const auto migrations = tideloom::db::tideloomMigrations();
    ASSERT_EQ(migrations.size(), 4u);
    EXPECT_EQ(migrations[0].version, 1);
    EXPECT_EQ(migrations[0].description, "create_core_tables");
    EXPECT_EQ(migrations[0].sql, kExpectedMigration1);
    // Length and line count are checked apart from the text, so an edit made to both copies in
    // step still shows. The size is in bytes: in UTF-8 the section sign takes two and the long
    // dash three.
    EXPECT_EQ(migrations[0].sql.size(), 1439u);
    EXPECT_EQ(std::count(migrations[0].sql.begin(), migrations[0].sql.end(), '\n'), 44);
    EXPECT_EQ(migrations[1].version, 2);
    EXPECT_EQ(migrations[1].description, "add_preferences_table");
    EXPECT_EQ(migrations[1].sql, kExpectedMigration2);
    EXPECT_EQ(migrations[1].sql.size(), 83u);
    EXPECT_EQ(migrations[2].version, 3);
    EXPECT_EQ(migrations[2].description, "key_slack_mentions_by_channel");
    EXPECT_EQ(migrations.back().version, 4);
    EXPECT_EQ(migrations.back().description, "add_sync_states_table");
}

TEST_F(SqlTest, FirstStartCreatesTheFileAndAppliesEveryMigration) {
    // Without this check the later ones would not prove that the load made the directory.
    ASSERT_FALSE(QFileInfo::exists(configDir()));
    auto host = makeHost();
    EXPECT_EQ(ok(*host, "plugin:sql|load", {{"db", kDb}}), kDb);

    EXPECT_TRUE(QFileInfo(configDir()).isDir());
    EXPECT_TRUE(QFileInfo(dbFile()).isFile());
    EXPECT_EQ(select(*host, "PRAGMA journal_mode"), Json::parse(R"([{"journal_mode":"wal"}])"));
    // SQLite normally removes this file when the last connection closes, so it has to be looked
    // for while the host is alive.
    EXPECT_TRUE(QFileInfo::exists(dbFile() + QStringLiteral("-wal")));

    const Json rows = bookkeeping(*host);
    // Fatal on a mismatch, because the loop below indexes four rows.
    ASSERT_EQ(rows.size(), 4u);
    struct Expected {
        int version;
        std::string description;
        std::string sql;
    };
    // The first two texts come from the copies in this test. For the last two the shipped text is
    // used, so those rows prove only that the digest stored is the one of the text shipped.
    const std::vector<Expected> expected = {
        {1, "create_core_tables", kExpectedMigration1},
        {2, "add_preferences_table", kExpectedMigration2},
        {3, "key_slack_mentions_by_channel", tideloom::db::tideloomMigrations()[2].sql},
        {4, "add_sync_states_table", tideloom::db::tideloomMigrations().back().sql}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Json &row = rows[i];
        EXPECT_EQ(row["version"], expected[i].version);
        EXPECT_EQ(row["description"], expected[i].description);
        EXPECT_EQ(row["success"], 1);
        // 384 bits are 48 bytes, one array element for each.
        EXPECT_EQ(row["checksum"].size(), 48u);
        EXPECT_EQ(row["checksum"], sha384(expected[i].sql));
        // Measured after the commit: never left at -1.
        EXPECT_GE(row["execution_time"].get<std::int64_t>(), 0);
        EXPECT_EQ(row["installed_on"].get<std::string>().size(), 19u); // "YYYY-MM-DD HH:MM:SS"
    }

    // The filter hides SQLite's own entries, such as the automatic indexes behind the text primary
    // keys. The underscore sorts before lower-case letters, which puts the bookkeeping table
    // first.
    const Json tables = select(*host, "SELECT name FROM sqlite_master WHERE type IN ('table', "
                                      "'index') AND name NOT LIKE 'sqlite_%' ORDER BY name");
    std::vector<std::string> names;
    for (const auto &t : tables)
        names.push_back(t["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"_tideloom_migrations", "connections",
                                               "idx_mentions_status", "idx_mentions_thread",
                                               "idx_mentions_urgency", "mentions", "preferences",
                                               "sync_cursors", "sync_states"}));
}

TEST_F(SqlTest, BookkeepingTableHasItsSixColumns) {
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    // "notnull" is quoted because it is also an SQLite keyword. The version column reports 0 there
    // although it is the primary key, since SQLite does not imply NOT NULL for a key of type
    // BIGINT.
    const Json columns = select(*host, "SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                       "pragma_table_info('_tideloom_migrations') ORDER BY cid");
    EXPECT_EQ(columns, Json::parse(R"([
        {"name":"version","type":"BIGINT","notnull":0,"dflt_value":null,"pk":1},
        {"name":"description","type":"TEXT","notnull":1,"dflt_value":null,"pk":0},
        {"name":"installed_on","type":"TIMESTAMP","notnull":1,"dflt_value":"CURRENT_TIMESTAMP","pk":0},
        {"name":"success","type":"BOOLEAN","notnull":1,"dflt_value":null,"pk":0},
        {"name":"checksum","type":"BLOB","notnull":1,"dflt_value":null,"pk":0},
        {"name":"execution_time","type":"BIGINT","notnull":1,"dflt_value":null,"pk":0}])"));
}

TEST_F(SqlTest, SecondStartAppliesNothingAndChecksumsStillMatch) {
    // Declared outside the block so the rows outlive the first host.
    Json before;
    {
        auto host = makeHost();
        ok(*host, "plugin:sql|load", {{"db", kDb}});
        before = bookkeeping(*host);
    }
    auto host = makeHost();
    EXPECT_EQ(ok(*host, "plugin:sql|load", {{"db", kDb}}), kDb);
    // Times and durations are compared along with the digests, so a migration applied again with
    // other values would show.
    EXPECT_EQ(bookkeeping(*host), before);
}

// The first load uses up the migrations of its identifier, so a later load in the same process has
// none to compare with the table. A new host starts with the full list and does compare them.
TEST_F(SqlTest, SecondLoadInOneProcessDoesNotMigrateAgain) {
    auto host = makeHost();
    EXPECT_EQ(ok(*host, "plugin:sql|load", {{"db", kDb}}), kDb);
    // Were the migrations run again, this stored digest would fail the second load.
    execute(*host, "UPDATE _tideloom_migrations SET checksum = x'00' WHERE version = 1");
    EXPECT_EQ(ok(*host, "plugin:sql|load", {{"db", kDb}}), kDb);
    EXPECT_EQ(select(*host, "SELECT count(*) AS n FROM _tideloom_migrations"),
              Json::parse(R"([{"n":4}])"));
}

// One way to spoil a migrated database: a label for the trace, the SQL that does the damage, and
// the full error the next load must give.
struct DamageCase {
    const char *name;
    const char *damage;
    const char *expectedError;
};

TEST_F(SqlTest, DamagedBookkeepingFailsTheLoad) {
    // The last case fits two errors at once, as version 7 is both unknown and unfinished. Its
    // expected text shows that unfinished rows are reported before missing ones.
    const std::vector<DamageCase> cases = {
        {"modified", "UPDATE _tideloom_migrations SET checksum = x'0102' WHERE version = 1",
         "migration 1 was previously applied but has been modified"},
        {"missing",
         "INSERT INTO _tideloom_migrations (version, description, success, checksum, "
         "execution_time) VALUES (99, 'later', TRUE, x'00', 5)",
         "migration 99 was previously applied but is missing in the resolved migrations"},
        {"dirty", "UPDATE _tideloom_migrations SET success = FALSE WHERE version = 2",
         "migration 2 is partially applied; fix and remove row from `_tideloom_migrations` "
         "table"},
        {"dirty before missing",
         "INSERT INTO _tideloom_migrations (version, description, success, checksum, "
         "execution_time) VALUES (7, 'later', FALSE, x'00', -1)",
         "migration 7 is partially applied; fix and remove row from `_tideloom_migrations` "
         "table"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a newly migrated file, so the damage of one cannot reach the next.
        QDir(configDir()).removeRecursively();
        prepareMigratedDatabase();
        // The temporary object closes its connection at the end of this statement, before the host
        // opens the file.
        RawDatabase(dbFile()).exec(c.damage);

        // A new host is needed because only one that has not yet loaded this identifier still
        // holds the migrations to check.
        auto host = makeHost();
        EXPECT_EQ(error(*host, "plugin:sql|load", {{"db", kDb}}), c.expectedError);
        // The failed load registered nothing.
        EXPECT_EQ(executeError(*host, "SELECT 1"), "database sqlite:tideloom.db not loaded");
        // The migrations were consumed by that load: the next one opens the file as it is.
        EXPECT_EQ(ok(*host, "plugin:sql|load", {{"db", kDb}}), kDb);
    }
}

// A database from before Slack rows were keyed by channel, upgraded by the next start.
TEST_F(SqlTest, OlderSlackRowsAreKeyedByTheChannelOfTheirPermalink) {
    // The file is opened here before any host exists, so the test has to make the directory
    // itself.
    ASSERT_TRUE(QDir().mkpath(configDir()));
    {
        RawDatabase raw(dbFile());
        auto firstTwo = tideloom::db::tideloomMigrations();
        // Stopping after version 2 leaves the state of an older installation; the load further
        // down then applies versions 3 and 4 to these rows.
        firstTwo.resize(2);
        tideloom::db::runMigrations(raw.get(), firstTwo);
        // The first two rows have a channel in their permalink, C0GEN and G0PRIV, and get it put
        // into their keys: thread 1712345000.000100 becomes slack-C0GEN-1712345000.000100. The
        // other four must stay as they are: a link without a channel, a channel in lower case, a
        // link ending in a bare "p", and a row of another connector whose link merely looks alike.
        const std::string rows[] = {
            // id, connector, url, thread, parent, status
            "'slack-1712345678.123456', 'slack', "
            "'https://acme.slack.com/archives/C0GEN/p1712345678123456', "
            "'1712345000.000100', 'slack-1712345000.000100', 'done'",
            "'slack-1712345700.000200', 'slack', "
            "'https://acme.slack.com/archives/G0PRIV/"
            "p1712345700000200?thread_ts=1712345000.000100&cid=G0PRIV', "
            "'1712345000.000100', NULL, 'snoozed'",
            "'slack-1712345800.000300', 'slack', 'https://acme.slack.com/team/U0BO', "
            "'1712345000.000100', NULL, 'done'",
            "'slack-1712345900.000400', 'slack', "
            "'https://acme.slack.com/archives/c0lower/p1712345900000400', NULL, NULL, 'new'",
            "'slack-1712346000.000500', 'slack', 'https://acme.slack.com/archives/C0GEN/p', NULL, "
            "NULL, 'new'",
            "'outlook-AAMk-1', 'outlook', 'https://outlook.test/archives/C0GEN/p1', 'conv-1', "
            "NULL, 'done'",
        };
        // Each row supplies the first six columns and the fixed tail fills the eight others. The
        // bucket must be one the CHECK allows, hence 'today'.
        for (const std::string &row : rows)
            raw.exec("INSERT INTO mentions (id, connector_id, url, thread_id, parent_id, status, "
                     "source, author, context_title, snippet, full_context, urgency_bucket, "
                     "created_at, updated_at) VALUES (" +
                     row + ", 's', 'a', 'c', 's', 'f', 'today', 't', 't')");
    }

    // The raw connection closed with the block above, so the upgrade runs on a file nobody else
    // has open.
    auto host = makeHost();
    ASSERT_EQ(ok(*host, "plugin:sql|load", {{"db", kDb}}), kDb);
    // Digits sort before capitals, so rows left alone come before the rewritten ones. Status and
    // snippet are read too, to show that the upgrade changes the keys and keeps the rest.
    EXPECT_EQ(select(*host, "SELECT id, thread_id, parent_id, status, snippet FROM mentions "
                            "ORDER BY id"),
              Json::parse(R"([
        {"id":"outlook-AAMk-1","thread_id":"conv-1","parent_id":null,"status":"done",
         "snippet":"s"},
        {"id":"slack-1712345800.000300","thread_id":"1712345000.000100","parent_id":null,
         "status":"done","snippet":"s"},
        {"id":"slack-1712345900.000400","thread_id":null,"parent_id":null,"status":"new",
         "snippet":"s"},
        {"id":"slack-1712346000.000500","thread_id":null,"parent_id":null,"status":"new",
         "snippet":"s"},
        {"id":"slack-C0GEN-1712345678.123456","thread_id":"slack-C0GEN-1712345000.000100",
         "parent_id":"slack-C0GEN-1712345000.000100","status":"done","snippet":"s"},
        {"id":"slack-G0PRIV-1712345700.000200","thread_id":"slack-G0PRIV-1712345000.000100",
         "parent_id":null,"status":"snoozed","snippet":"s"}])"));
}

TEST_F(SqlTest, IdentifierWithoutSqliteEngineIsRefusedWithoutTouchingFiles) {
    auto host = makeHost();
    // The prefix must be exactly "sqlite:": another engine, capitals, a missing colon or no prefix
    // at all are refused, and the error repeats the identifier as given.
    for (const std::string db :
         {"tideloom.db", "postgres:tideloom.db", "SQLITE:tideloom.db", "", "sqlite", "mysql:"}) {
        SCOPED_TRACE(db);
        EXPECT_EQ(error(*host, "plugin:sql|load", {{"db", db}}), "invalid connection url: " + db);
    }
    // Neither building the host nor a refused load creates the directory.
    EXPECT_FALSE(QFileInfo::exists(configDir()));
}

TEST_F(SqlTest, LoadFailsWhenTheDataDirectoryCannotBeMade) {
    // The blocker takes the name of the parent directory in configDir(), so the path below it
    // cannot be created.
    QFile blocker(dir_.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where a directory must go
    blocker.close();
    auto host = makeHost();
    const std::string text = error(*host, "plugin:sql|load", {{"db", kDb}});
    EXPECT_EQ(text, "unable to create the application configuration directory " +
                        configDir().toStdString());
}

// Select, execute and a close that names a database all need an earlier load of that name. Only a
// close without a name accepts that nothing is open.
TEST_F(SqlTest, CommandsOnAnIdentifierNeverLoaded) {
    auto host = makeHost();
    const Json args = {{"db", kDb}, {"query", "SELECT 1"}, {"values", Json::array()}};
    EXPECT_EQ(error(*host, "plugin:sql|execute", args), "database sqlite:tideloom.db not loaded");
    EXPECT_EQ(error(*host, "plugin:sql|select", args), "database sqlite:tideloom.db not loaded");
    EXPECT_EQ(error(*host, "plugin:sql|close", {{"db", kDb}}),
              "database sqlite:tideloom.db not loaded");
    // Without a database, close closes whatever is open: nothing.
    EXPECT_EQ(ok(*host, "plugin:sql|close", Json::object()), true);
}

// A value to bind, with what the TEXT column must give back and the storage class it must have
// there.
struct BindCase {
    Json value;
    Json stored;      // as the text column reads back
    const char *type; // SQLite's typeof() of what was stored
};

TEST_F(SqlTest, ValuesBindByTheirJsonKind) {
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    // Column t has TEXT affinity and turns numbers into text, while u has no type and keeps what
    // was bound. Together they show both the binding and the conversion: 5 reads "5.0" in t and is
    // real in u.
    execute(*host, "CREATE TABLE bound (n INTEGER PRIMARY KEY, t TEXT, u)");
    // Integers bind as floating point, hence "1.0". Booleans become the words true and false, not
    // 1 and 0. Arrays and objects are stored as compact JSON text with object keys sorted, so "a"
    // comes before "b" although it was given second.
    const std::vector<BindCase> cases = {
        {1, "1.0", "text"},
        {5, "5.0", "text"},
        {-3, "-3.0", "text"},
        {2.5, "2.5", "text"},
        {true, "true", "text"},
        {false, "false", "text"},
        {nullptr, nullptr, "null"},
        {"plain", "plain", "text"},
        {"", "", "text"},
        {"ünï €", "ünï €", "text"},
        {Json::array({1, "a", nullptr}), "[1,\"a\",null]", "text"},
        {Json{{"b", 1}, {"a", Json::array()}}, "{\"a\":[],\"b\":1}", "text"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.value.dump());
        // The row number also binds as REAL, but SQLite turns a whole number such as 2.0 into an
        // integer for the INTEGER PRIMARY KEY. The lookup below finds it for the same reason.
        execute(*host, "INSERT INTO bound (n, t, u) VALUES (?, ?, ?)",
                Json::array({static_cast<int>(i), c.value, c.value}));
        const Json row =
            select(*host, "SELECT t, typeof(t) AS tt, typeof(u) AS ut FROM bound WHERE n = ?",
                   Json::array({static_cast<int>(i)}))
                .at(0);
        EXPECT_EQ(row["t"], c.stored);
        EXPECT_EQ(row["tt"], c.type);
        // In a column without a type, numbers stay REAL (5 binds as 5.0, not as an integer).
        if (c.value.is_number())
            EXPECT_EQ(row["ut"], "real");
    }
}

TEST_F(SqlTest, SelectedValuesFollowTheirStorageClass) {
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    execute(*host, "CREATE TABLE things (a)");
    // A column without an alias is named by its expression text. The raw string needs the
    // delimiter j because the name itself contains a closing bracket followed by a quote.
    EXPECT_EQ(select(*host, "SELECT count(*) FROM things"), Json::parse(R"j([{"count(*)":0}])j"));

    const Json row = select(*host, "SELECT 42 AS i, -9007199254740993 AS big, 1.5 AS r, 'x' AS t, "
                                   "NULL AS n, x'00ff10' AS b, x'' AS e, CAST(x'ff' AS TEXT) AS "
                                   "bad, CAST(x'c3a9' AS TEXT) AS good")
                         .at(0);
    // The kind is checked on its own because 42 and 42.0 compare equal as JSON numbers.
    EXPECT_TRUE(row["i"].is_number_integer());
    EXPECT_EQ(row["i"], 42);
    // This is -(2^53 + 1), which a double cannot hold exactly, so the value must have been read as
    // a 64-bit integer.
    EXPECT_EQ(row["big"], -9007199254740993LL);
    EXPECT_TRUE(row["r"].is_number_float());
    EXPECT_EQ(row["r"], 1.5);
    EXPECT_EQ(row["t"], "x");
    EXPECT_TRUE(row["n"].is_null());
    // A BLOB becomes an array of byte numbers, and an empty one an empty array rather than null.
    EXPECT_EQ(row["b"], Json::array({0, 255, 16}));
    EXPECT_EQ(row["e"], Json::array());
    EXPECT_TRUE(row["bad"].is_null()); // not valid UTF-8
    EXPECT_EQ(row["good"], "\xC3\xA9");
    // Nine columns were selected, so the two that read as null keep their keys in the row.
    EXPECT_EQ(row.size(), 9u);

    // A repeated column name takes the later value.
    EXPECT_EQ(select(*host, "SELECT 1 AS a, 2 AS b, 3 AS a"), Json::parse(R"([{"a":3,"b":2}])"));
    // Rows in the order SQLite returns them.
    EXPECT_EQ(select(*host, "SELECT value AS v FROM json_each('[3,1,2]')"),
              Json::parse(R"([{"v":3},{"v":1},{"v":2}])"));
}

// Checks isValidUtf8() directly and then sends the same bytes through a select, which must answer
// null exactly for the texts the validator turns down.
TEST_F(SqlTest, UndecodableTextIsRejectedByTheValidator) {
    struct Utf8Case {
        std::string text;
        bool valid;
    };
    // Several cases sit on a boundary. F4 8F BF BF is the highest code point, U+10FFFF, and F4 90
    // 80 80 is the next one up. The last case is a continuation byte with no lead byte before it.
    const std::vector<Utf8Case> cases = {
        {"", true},
        {"ascii", true},
        {"\xC3\xA9", true},
        {"\xE2\x80\x94", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xC3", false},             // cut short
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xFF", false},
        {"a\x80", false},
    };
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    for (const auto &c : cases) {
        // The trace prints byte numbers because text that is not valid UTF-8 cannot be written out
        // as JSON.
        SCOPED_TRACE(Json(bytesOf(QByteArray::fromStdString(c.text))).dump());
        EXPECT_EQ(tideloom::db::isValidUtf8(c.text), c.valid);
        // Sent as a hex literal, the bytes need not pass through the JSON arguments as broken
        // text. The CAST changes the type and leaves the bytes as they are.
        QByteArray hex = QByteArray::fromStdString(c.text).toHex();
        const Json row =
            select(*host, "SELECT CAST(x'" + hex.toStdString() + "' AS TEXT) AS t").at(0);
        EXPECT_EQ(row["t"].is_null(), !c.valid);
    }
}

// SQLite keeps the last rowid per connection, so the expected numbers depend on the commands
// running one after another on the same pooled connection.
TEST_F(SqlTest, ExecuteAnswersRowsChangedAndLastInsertRowid) {
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    // The rowid is the connection's last insert, whatever the table.
    EXPECT_EQ(execute(*host, "CREATE TABLE t (v TEXT)").at(0), 0);
    EXPECT_EQ(execute(*host, "INSERT INTO t (v) VALUES (?)", {"a"}), Json::array({1, 1}));
    EXPECT_EQ(execute(*host, "INSERT INTO t (v) VALUES (?), (?)", {"b", "c"}), Json::array({2, 3}));
    // Changes the rows "b" and "c", so the count is 2. An UPDATE inserts nothing, so the rowid
    // stays 3.
    EXPECT_EQ(execute(*host, "UPDATE t SET v = 'z' WHERE v <> ?", {"a"}), Json::array({2, 3}));
    // A statement that writes nothing does not repeat the count of the one before.
    EXPECT_EQ(execute(*host, "SELECT * FROM t"), Json::array({0, 3}));
    // No row matches, so the count is 0 and not the 2 of the UPDATE before it.
    EXPECT_EQ(execute(*host, "DELETE FROM t WHERE v = ?", {"none"}), Json::array({0, 3}));
    // Numbered parameters work as SQLite defines them.
    EXPECT_EQ(select(*host, "SELECT ?2 AS second, ?1 AS first", {"one", "two"}),
              Json::parse(R"([{"first":"one","second":"two"}])"));
}

// The query is only borrowed, so a string such as insertMention must live as long as the cases
// that point into it.
struct ErrorCase {
    const char *query;
    Json values;
    const char *expected;
};

// The codes are SQLite's extended ones, which name the kind of constraint. Each adds a multiple of
// 256 to the general constraint code 19: 19 + 256 = 275 for CHECK, and 19 + 3 * 256 = 787 for a
// foreign key.
TEST_F(SqlTest, RejectedStatementsAnswerTheDatabaseErrorAndStoreNothing) {
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    // These two rows set up the conflicts below. The cursor refers to the connection 'slack', so
    // deleting that connection must fail, as must adding it a second time or adding a cursor for
    // the unknown 'outlook'.
    execute(*host, "INSERT INTO connections VALUES ('slack', 'slack', 'Acme', 'connected', 'x')");
    execute(*host, "INSERT INTO sync_cursors VALUES ('slack', NULL, 'x')");
    const std::string insertMention =
        "INSERT INTO mentions (id, connector_id, source, author, context_title, snippet, "
        "full_context, url, urgency_bucket, status, created_at, updated_at) VALUES (?, 'slack', "
        "'slack', ?, 't', 's', 's', '', 'today', ?, 'c', 'u')";
    // The three values of insertMention are id, author and status, and each case spoils one of the
    // last two. The final case passes one value too many, which is an error, while too few values
    // are accepted and read as null.
    const std::vector<ErrorCase> cases = {
        {"SELEC 1", Json::array(),
         "error returned from database: (code: 1) near \"SELEC\": "
         "syntax error"},
        {"SELECT * FROM nowhere", Json::array(),
         "error returned from database: (code: 1) no such table: nowhere"},
        {insertMention.c_str(),
         {"m1", "Ann", "archived"},
         "error returned from database: (code: 275) CHECK constraint failed: status in ('new', "
         "'draft_ready', 'snoozed', 'done')"},
        {insertMention.c_str(),
         {"m1", nullptr, "new"},
         "error returned from database: (code: 1299) NOT NULL constraint failed: mentions.author"},
        {"INSERT INTO sync_cursors VALUES ('outlook', NULL, 'x')", Json::array(),
         "error returned from database: (code: 787) FOREIGN KEY constraint failed"},
        {"DELETE FROM connections WHERE connector_id = 'slack'", Json::array(),
         "error returned from database: (code: 787) FOREIGN KEY constraint failed"},
        {"INSERT INTO connections VALUES ('slack', 'slack', 'Other', 'connected', 'y')",
         Json::array(),
         "error returned from database: (code: 1555) UNIQUE constraint failed: "
         "connections.connector_id"},
        {"SELECT ?", {1, 2}, "error returned from database: (code: 25) column index out of range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(executeError(*host, c.query, c.values), c.expected);
    }
    // Both attempts to add "m1" must have left nothing behind.
    EXPECT_EQ(select(*host, "SELECT count(*) AS n FROM mentions"), Json::parse(R"([{"n":0}])"));
    // Still "Acme": the refused insert did not replace the existing row.
    EXPECT_EQ(select(*host, "SELECT connector_id, connected_as FROM connections"),
              Json::parse(R"([{"connector_id":"slack","connected_as":"Acme"}])"));
    EXPECT_EQ(select(*host, "SELECT connector_id FROM sync_cursors"),
              Json::parse(R"([{"connector_id":"slack"}])"));
}

// A command's text may hold a whole transaction. Whatever stops it before its end, nothing of
// it is kept and no pooled connection is left holding the write lock.
TEST_F(SqlTest, ATransactionEndsWithTheCommandThatBeganIt) {
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    // NOT NULL lets the first case fail at its second INSERT, when the first has already written
    // "a" inside the transaction.
    execute(*host, "CREATE TABLE t (v TEXT NOT NULL)");
    // One command text with its values and the outcome expected from it.
    struct Case {
        const char *query;
        Json values;
        const char *expected; // the error, or "" for success
    };
    // The three texts stop in the middle, reach their end without a COMMIT, and finish properly.
    // Only the last may leave rows.
    const std::vector<Case> cases = {
        {"BEGIN; INSERT INTO t VALUES (?); INSERT INTO t VALUES (?); COMMIT", {"a", nullptr},
         "error returned from database: (code: 1299) NOT NULL constraint failed: t.v"},
        {"BEGIN IMMEDIATE; INSERT INTO t VALUES (?)", {"b"},
         "a transaction begun by the statement was not ended; it was rolled back"},
        {"BEGIN; INSERT INTO t VALUES (?); INSERT INTO t VALUES (?); COMMIT", {"c", "d"}, ""},
    };
    // A connection outside the pool, used after each case to find out whether the write lock is
    // free.
    RawDatabase other(dbFile());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        if (*c.expected)
            EXPECT_EQ(executeError(*host, c.query, c.values), c.expected);
        else
            EXPECT_EQ(execute(*host, c.query, c.values).at(0), 2);
        // Another connection can take the write lock at once.
        sqlite3_busy_timeout(other.get(), 0);
        // BEGIN IMMEDIATE asks for the write lock straight away. With a busy timeout of 0 it fails
        // at once if a pooled connection still holds the lock, instead of waiting for it.
        EXPECT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    // "a" and "b" were rolled back; only the committed pair remains.
    EXPECT_EQ(select(*host, "SELECT v FROM t ORDER BY v"),
              Json::parse(R"([{"v":"c"},{"v":"d"}])"));
}

// Foreign key enforcement and the busy timeout belong to a connection and are not stored in the
// file. They therefore have to be set whenever one is opened. The timeout is in milliseconds, so a
// locked database is waited for up to five seconds.
TEST_F(SqlTest, EveryConnectionEnforcesForeignKeysAndWaitsWhenLocked) {
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    EXPECT_EQ(select(*host, "PRAGMA foreign_keys"), Json::parse(R"([{"foreign_keys":1}])"));
    EXPECT_EQ(select(*host, "PRAGMA busy_timeout"), Json::parse(R"([{"timeout":5000}])"));
    EXPECT_EQ(select(*host, "PRAGMA encoding"), Json::parse(R"([{"encoding":"UTF-8"}])"));
}

TEST_F(SqlTest, CloseLeavesTheIdentifierRegisteredButClosed) {
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    execute(*host, "CREATE TABLE kept (v TEXT)");
    EXPECT_EQ(ok(*host, "plugin:sql|close", {{"db", kDb}}), true);
    // The message differs from the one for an identifier never loaded, which shows that the closed
    // pool is still registered.
    EXPECT_EQ(executeError(*host, "SELECT 1"),
              "attempted to acquire a connection on a closed pool");
    EXPECT_EQ(error(*host, "plugin:sql|select",
                    {{"db", kDb}, {"query", "SELECT 1"}, {"values", Json::array()}}),
              "attempted to acquire a connection on a closed pool");
    // Closing a closed pool again is fine.
    EXPECT_EQ(ok(*host, "plugin:sql|close", {{"db", kDb}}), true);

    // A new load puts an open pool in its place.
    EXPECT_EQ(ok(*host, "plugin:sql|load", {{"db", kDb}}), kDb);
    // The table made before the close is found again, so the new pool works on the same file.
    EXPECT_EQ(select(*host, "SELECT name FROM sqlite_master WHERE name = 'kept'"),
              Json::parse(R"([{"name":"kept"}])"));

    // Without `db`, every open database closes.
    EXPECT_EQ(ok(*host, "plugin:sql|load", {{"db", "sqlite:other.db"}}), "sqlite:other.db");
    // A null db counts as leaving it out, so both open databases close.
    EXPECT_EQ(ok(*host, "plugin:sql|close", {{"db", nullptr}}), true);
    EXPECT_EQ(executeError(*host, "SELECT 1"),
              "attempted to acquire a connection on a closed pool");
    EXPECT_EQ(error(*host, "plugin:sql|execute",
                    {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}, {"values", Json::array()}}),
              "attempted to acquire a connection on a closed pool");
}

TEST_F(SqlTest, ClosingAtQuitClosesEveryPool) {
    auto host = makeHost();
    ok(*host, "plugin:sql|load", {{"db", kDb}});
    execute(*host, "SELECT 1");
    // Taken before closeAll() so that the pool's state can still be read afterwards.
    const auto pool = host->sql().pool(kDb);
    ASSERT_TRUE(pool);
    // The load and the statement ran one after another, so a single connection was enough for
    // both.
    EXPECT_EQ(pool->openConnections(), 1u);
    // Works on the component directly, without a close command going through the dispatcher.
    host->sql().closeAll();
    EXPECT_TRUE(pool->isClosed());
    EXPECT_EQ(pool->openConnections(), 0u);
}

// A component of its own, to give the load other migration lists than the shipped ones.
class CustomMigrations : public SqlTest {
  protected:
    // The lists are not added here. Each test calls addMigrations() before its first load, since
    // that load uses them up.
    void SetUp() override {
        sql_ = std::make_unique<SqlComponent>(configDir());
        dispatcher_ = std::make_unique<Dispatcher>();
        dispatcher_->addCommands(sql_->commands());
    }
    // The dispatcher holds commands that came from the component, so it goes first.
    void TearDown() override {
        dispatcher_.reset();
        sql_.reset();
    }
    Reply run(const std::string &name, const Json &args) {
        return tideloom::test::call(*dispatcher_, name, args);
    }
    // Like select() in the base class, but for any identifier and sent to this fixture's own
    // dispatcher.
    Json query(const std::string &db, const std::string &sql) {
        const Reply reply =
            run("plugin:sql|select", {{"db", db}, {"query", sql}, {"values", Json::array()}});
        EXPECT_TRUE(reply.ok) << reply.error;
        return reply.value;
    }

    std::unique_ptr<SqlComponent> sql_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(CustomMigrations, AFailingMigrationRollsBackAndFailsTheLoad) {
    const std::string db = "sqlite:custom.db";
    // Migration 2 breaks only at its third statement, after it has created a table and filled it,
    // so there is something to roll back. Migration 3 is sound and must still not run.
    sql_->addMigrations(db, {{1, "first", "create table one (v text);"},
                             {2, "second",
                              "create table two (v text);\ninsert into two values "
                              "('x');\ncreate table three (;"},
                             {3, "third", "create table four (v text);"}});
    // The error names the migration by its version and then repeats the database's own message.
    const Reply failed = run("plugin:sql|load", {{"db", db}});
    ASSERT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "while executing migration 2: error returned from database: "
                            "(code: 1) near \";\": syntax error");
    // Not registered after the failure.
    EXPECT_EQ(
        run("plugin:sql|select", {{"db", db}, {"query", "SELECT 1"}, {"values", Json::array()}})
            .error,
        "database sqlite:custom.db not loaded");

    // The list was consumed: the next load opens the database as the failure left it, which is
    // as it was before migration 2.
    ASSERT_TRUE(run("plugin:sql|load", {{"db", db}}).ok);
    // An underscore matches any character in LIKE, so it is escaped to hide only names that really
    // begin with one, such as the bookkeeping table. Tables two, three and four must all be
    // absent.
    EXPECT_EQ(query(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                        "'\\_%' ESCAPE '\\' ORDER BY name"),
              Json::parse(R"([{"name":"one"}])"));
    // Version 2 leaves no row at all, not even one marked as unfinished, so its bookkeeping was
    // undone together with its changes.
    EXPECT_EQ(query(db, "SELECT version FROM _tideloom_migrations"),
              Json::parse(R"([{"version":1}])"));
}

TEST_F(CustomMigrations, AModifiedMigrationStopsLaterOnes) {
    const std::string db = "sqlite:custom.db";
    sql_->addMigrations(db, {{1, "first", "create table one (v text);"}});
    ASSERT_TRUE(run("plugin:sql|load", {{"db", db}}).ok);
    // Closes the first component's pool before another component opens the same file.
    ASSERT_TRUE(run("plugin:sql|close", Json::object()).ok);

    // A second component on the same directory plays the part of a later start with a newer list
    // of migrations.
    SqlComponent later(configDir());
    // The first text differs by one trailing space only, which is enough to change its digest.
    // Migration 2 is new and valid, yet it must not be applied once the check of migration 1 has
    // failed.
    later.addMigrations(db, {{1, "first", "create table one (v text); "},
                             {2, "second", "create table two (v text);"}});
    Dispatcher dispatcher;
    dispatcher.addCommands(later.commands());
    const Reply reply = tideloom::test::call(dispatcher, "plugin:sql|load", {{"db", db}});
    EXPECT_EQ(reply.error, "migration 1 was previously applied but has been modified");
    // The failed load registered no pool to ask, so the file is read directly.
    RawDatabase raw(QDir(configDir()).filePath(QStringLiteral("custom.db")));
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(raw.get(), "SELECT count(*) FROM sqlite_master WHERE name = 'two'", -1,
                       &statement, nullptr);
    // A count gives exactly one row, even when nothing matches.
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
    // Must come before raw goes out of scope, as SQLite does not close a connection with a
    // statement still open.
    sqlite3_finalize(statement);
}

TEST_F(CustomMigrations, MigrationsBelongToTheirIdentifierOnly) {
    sql_->addMigrations("sqlite:a.db", {{1, "a", "create table a (v text);"}});
    ASSERT_TRUE(run("plugin:sql|load", {{"db", "sqlite:b.db"}}).ok);
    // The count covers every kind of entry, so a database without migrations does not even get the
    // bookkeeping table.
    EXPECT_EQ(query("sqlite:b.db", "SELECT count(*) AS n FROM sqlite_master"),
              Json::parse(R"([{"n":0}])"));
    // Loading the other identifier did not use up this one's list, which is applied only now.
    ASSERT_TRUE(run("plugin:sql|load", {{"db", "sqlite:a.db"}}).ok);
    EXPECT_EQ(query("sqlite:a.db", "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY "
                                   "name"),
              Json::parse(R"([{"name":"_tideloom_migrations"},{"name":"a"}])"));
}

} // namespace
