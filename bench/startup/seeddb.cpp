// Seeds a Tideloom database with N waiting mentions (half of them in two-message threads) and
// a user name, through the real SQL component and its migrations.
//   tideloom_bench_seed N [CONFIG_DIR]
// Without CONFIG_DIR the database goes where the application looks for it.
#include "src/db/sqlcomponent.h"
#include "tideloom_config.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

// Creates the schema through the SQL component, closes it, then writes the generated mentions and
// one preference over a plain SQLite connection. The mentions follow from their index, apart from
// the timestamps, which count back from the current time. Another run replaces rows with the same
// id and leaves the rest, so a smaller N does not shrink an existing database.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s N [CONFIG_DIR]\n", argv[0]);
        return 2;
    }
    // atoi() gives 0 for text that is not a number, and then only the user name is written.
    const int count = std::atoi(argv[1]);
    const QString configDir =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                       .filePath(QString::fromUtf8(tideloom::config::kAppId));
    tideloom::db::SqlComponent sql(configDir);
    const std::string db = "sqlite:tideloom.db";
    // Registered before load(), so that the tables exist when the INSERT below is prepared.
    sql.addMigrations(db, tideloom::db::tideloomMigrations());
    sql.load(db);
    sql.closeAll();

    // The rows go in directly, in one transaction: seeding is not what is measured.
    sqlite3 *handle = nullptr;
    const QByteArray path = (configDir + "/tideloom.db").toUtf8();
    if (sqlite3_open(path.constData(), &handle) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.constData());
        return 1;
    }
    // This BEGIN stays open until the COMMIT after the loop.
    sqlite3_exec(handle,
                 "BEGIN; INSERT OR REPLACE INTO preferences (key, value) VALUES "
                 "('userName', 'Robin');",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    // Numbered parameters are reused: ?2 fills connector_id and source, ?5 snippet and
    // full_context, ?7 both timestamps.
    sqlite3_prepare_v2(handle,
                       "INSERT OR REPLACE INTO mentions (id, connector_id, source, author, "
                       "context_title, snippet, full_context, url, due_date, urgency_bucket, "
                       "draft_reply, thread_id, parent_id, status, created_at, updated_at) VALUES "
                       "(?1, ?2, ?2, ?3, ?4, ?5, ?5, '', NULL, 'today', NULL, ?6, NULL, 'new', "
                       "?7, ?7)",
                       -1, &insert, nullptr);
    const QDateTime base = QDateTime::currentDateTimeUtc();
    const char *sources[] = {"slack", "outlook"};
    for (int i = 0; i < count; ++i) {
        const std::string source = sources[i % 2];
        const std::string id = source + "-" + std::to_string(i);
        const std::string author = "Author " + std::to_string(i % 37);
        const std::string title = "#channel-" + std::to_string(i % 11);
        const std::string snippet =
            "Could you take a look at item " + std::to_string(i) + " before the review?";
        // Rows 4 to 7 all compute thread-1, but the test on i % 4 gives it only to 4 and 5.
        const std::string thread = "thread-" + std::to_string(i / 4);
        // Each row is a minute older than the one before, so row 0 is the newest and row 90 lies
        // an hour and a half back.
        const std::string created = base.addSecs(-60 * i).toString(Qt::ISODateWithMs).toStdString();
        // SQLITE_TRANSIENT makes SQLite copy the text, so the bindings do not depend on strings
        // that end with this pass.
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, source.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, author.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, snippet.c_str(), -1, SQLITE_TRANSIENT);
        // Bindings survive sqlite3_reset(), so NULL must be bound explicitly; otherwise row 6
        // would keep the thread of row 5.
        if (i % 4 < 2)
            sqlite3_bind_text(insert, 6, thread.c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(insert, 6);
        sqlite3_bind_text(insert, 7, created.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    std::printf("seeded %d mentions\n", count);
    return 0;
}
