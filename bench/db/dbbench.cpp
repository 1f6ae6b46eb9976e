// The cost of reading every mention through the command boundary (store operation, command
// bridge, dispatcher, SQL component, JSON rows, row mapping) against the same select done
// directly on SQLite and decoded into the same records; and the cost of a sync that brings
// 1 000 new mentions (sync runner, normalize, one transaction through the same boundary)
// against the same rows inserted by raw sqlite3 in one transaction.
#include "src/db/sqlcomponent.h"
#include "src/host/host.h"
#include "src/host/hostbridge.h"
#include "ui/connectors/connector.h"
#include "ui/connectors/syncrunner.h"
#include "ui/store/rowmapping.h"
#include "ui/store/store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace tideloom;

namespace {

// Fills a temporary database with generated mentions and times two paths over it: the UI layer's
// operations, which reach the host through the bridge, and raw SQLite calls on the same file. The
// benchmarks share one fixture that main() sets up before running them, and their rows come from
// mention(), so both paths handle the same kind of data. The sync and insert benchmarks also share
// a batch counter that keeps their new ids apart. A reporter collects the medians during the run,
// and main() prints the ratios before it detaches the transport and destroys the host.
constexpr int kMentions = 10000;

// Members are destroyed from last to first, so the handle and the host go before the directory
// that holds the database file.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<host::Host> host;
    ui::DatabaseHandle db;
};

// Made in main(), inside the application object's life.
Fixture *g_fixture = nullptr;

// Usable once main() has set g_fixture, which it does before running the benchmarks; until then
// the pointer is null.
Fixture &fixture() {
    return *g_fixture;
}

// Builds the record for number i without randomness, so a number gives the same record wherever it
// is used. The id pads the number to six digits: 7 gives slack-1714550400.000007. Authors repeat
// every 37 numbers and channels every 11.
ui::Mention mention(int i) {
    ui::Mention m;
    m.id = QStringLiteral("slack-1714550400.%1").arg(i, 6, 10, QLatin1Char('0'));
    m.connectorId = m.source = QStringLiteral("slack");
    m.author = QStringLiteral("Author %1").arg(i % 37);
    m.contextTitle = QStringLiteral("#channel-%1").arg(i % 11);
    m.snippet = m.fullContext =
        QStringLiteral("Hey, could you take a look at the rollout plan before tomorrow? (%1)")
            .arg(i);
    m.url = QStringLiteral("https://example.invalid/archives/C0%1/p1714550400%2")
                .arg(i % 11)
                .arg(i, 6, 10, QLatin1Char('0'));
    m.urgencyBucket = ui::UrgencyBucket::Today;
    // Odd numbers get a thread and even ones none, so the column holds both text and NULL. The
    // thread carries the digits of mention i / 2: 7 names 1714550400.000003.
    if (i % 2)
        m.threadId = QStringLiteral("1714550400.%1").arg(i / 2, 6, 10, QLatin1Char('0'));
    m.status = ui::MentionStatus::New;
    // Consecutive numbers lie one second apart, which gives ORDER BY created_at a definite order:
    // number 60 is a minute after number 0.
    m.createdAt = ui::isoTimestamp(
        QDateTime::fromMSecsSinceEpoch(1714550400000LL + i * 1000LL, QTimeZone::utc()));
    m.updatedAt = m.createdAt;
    return m;
}

// Takes the handle by value, so the coroutine has its own copy while it is suspended.
QCoro::Task<void> storeAll(ui::DatabaseHandle db) {
    QList<ui::Mention> mentions;
    for (int i = 0; i < kMentions; ++i)
        mentions.push_back(mention(i));
    co_await ui::storeSyncedMentions(db, QStringLiteral("slack"), std::move(mentions), false);
}

void BM_ListMentionsThroughCommands(benchmark::State &state) {
    auto &f = fixture();
    for (auto _ : state) {
        // waitFor() runs an event loop until the task is done, so the figure includes the loop's
        // turns, and the application object must exist.
        const QList<ui::Mention> mentions = QCoro::waitFor(ui::listMentions(f.db));
        if (mentions.size() != kMentions)
            state.SkipWithError("wrong number of mentions");
        benchmark::DoNotOptimize(mentions.data());
    }
    state.SetItemsProcessed(state.iterations() * kMentions);
}

// The two halves of the boundary's cost, each alone: the host building the JSON rows, and the
// UI layer mapping them to records.
void BM_HostSelectRows(benchmark::State &state) {
    auto &f = fixture();
    for (auto _ : state) {
        // Calls the component directly, past the bridge and the dispatcher. The empty array stands
        // for a statement without parameters.
        const shell::Json rows = f.host->sql().select(
            "sqlite:tideloom.db", "SELECT * FROM mentions ORDER BY created_at DESC",
            shell::Json::array());
        if (rows.size() != kMentions)
            state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(&rows);
    }
    state.SetItemsProcessed(state.iterations() * kMentions);
}

void BM_MapRowsToMentions(benchmark::State &state) {
    auto &f = fixture();
    // Selected once, before the loop, so that the timing holds only the mapping.
    const shell::Json rows = f.host->sql().select("sqlite:tideloom.db",
                                                  "SELECT * FROM mentions ORDER BY created_at DESC",
                                                  shell::Json::array());
    for (auto _ : state) {
        QList<ui::Mention> mentions;
        mentions.reserve(static_cast<qsizetype>(rows.size()));
        for (const auto &row : rows)
            mentions.push_back(ui::mentionFromRow(row));
        benchmark::DoNotOptimize(mentions.data());
    }
    state.SetItemsProcessed(state.iterations() * kMentions);
}

// Copies the column, so the string outlives the next step of the statement. The length comes from
// SQLite, so a zero byte inside the text does not cut it. A NULL column would come out as an empty
// string, which is why nullable columns go through optionalText().
QString text(sqlite3_stmt *statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// Checks the type before reading the text, so that NULL stays distinct from an empty string.
std::optional<QString> optionalText(sqlite3_stmt *statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return text(statement, column);
}

// The floor: one connection and one prepared statement kept across runs, rows decoded straight
// into records on the calling thread.
void BM_ListMentionsDirect(benchmark::State &state) {
    auto &f = fixture();
    // The file the host uses: main() gives the host the data directory inside the fixture's
    // temporary one.
    const QByteArray path = f.dir.filePath(QStringLiteral("data/tideloom.db")).toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM mentions ORDER BY created_at DESC", -1, &statement,
                       nullptr);
    for (auto _ : state) {
        QList<ui::Mention> mentions;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ui::Mention m;
            // The indexes follow the table's column order, because the query is SELECT *. A
            // migration that moves a column would put values in the wrong fields without an error.
            m.id = text(statement, 0);
            m.connectorId = text(statement, 1);
            m.source = text(statement, 2);
            m.author = text(statement, 3);
            m.contextTitle = text(statement, 4);
            m.snippet = text(statement, 5);
            m.fullContext = text(statement, 6);
            m.url = text(statement, 7);
            m.dueDate = optionalText(statement, 8);
            m.urgencyBucket = text(statement, 9);
            m.draftReply = optionalText(statement, 10);
            m.threadId = optionalText(statement, 11);
            m.parentId = optionalText(statement, 12);
            m.status = text(statement, 13);
            m.createdAt = text(statement, 14);
            m.updatedAt = text(statement, 15);
            mentions.push_back(std::move(m));
        }
        // Rewinds the statement so that the next iteration starts at the first row without
        // preparing it again.
        sqlite3_reset(statement);
        if (mentions.size() != kMentions)
            state.SkipWithError("wrong number of mentions");
        benchmark::DoNotOptimize(mentions.data());
    }
    // The statement goes first: sqlite3_close() refuses a connection that still has unfinalized
    // statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kMentions);
}

constexpr int kSynced = 1000;

// A source whose listing is kSynced items never seen before: each fetch names a new batch.
class BatchConnector : public ui::Connector {
  public:
    BatchConnector()
        : Connector({.id = QStringLiteral("slack"), .name = QStringLiteral("Batch")}) {}
    QCoro::Task<ui::ConnectResult> connect() override { co_return ui::ConnectResult{}; }
    QCoro::Task<void> disconnect() override { co_return; }
    // Ignores the cursor and gives each item a bare number as payload: item 5 of batch 2 carries
    // 2005. The record is built later, in normalize().
    QCoro::Task<std::vector<ui::RawMention>> fetchMentions(ui::SyncCursor) override {
        std::vector<ui::RawMention> items;
        items.reserve(kSynced);
        for (int i = 0; i < kSynced; ++i)
            items.push_back({id(), nlohmann::json(batch * kSynced + i)});
        co_return items;
    }
    // Shifts the number past the rows stored at start-up, 0 to 9999, so that the ids cannot meet:
    // payload 2005 becomes mention(12005).
    ui::Mention normalize(const ui::RawMention &raw) const override {
        return mention(kMentions + raw.payload.get<int>());
    }
    // Set before each sync; with an unchanged number a fetch would repeat the ids of the last one.
    int batch = 0;
};

// Every batch of either benchmark, across all their runs, holds ids never stored before.
int g_nextBatch = 0;

void BM_SyncNewMentionsThroughTheRunner(benchmark::State &state) {
    auto &f = fixture();
    auto connector = std::make_shared<BatchConnector>();
    for (auto _ : state) {
        connector->batch = g_nextBatch++;
        QCoro::waitFor(ui::syncConnector(f.db, connector));
    }
    state.SetItemsProcessed(state.iterations() * kSynced);
}

// The floor: the same rows, made into records beforehand, inserted by one prepared statement
// on one connection inside one transaction.
void BM_InsertNewMentionsDirect(benchmark::State &state) {
    auto &f = fixture();
    const QByteArray path = f.dir.filePath(QStringLiteral("data/tideloom.db")).toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The host works on the same file. If the lock is taken, SQLite retries for up to five seconds
    // instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO mentions (id, connector_id, source, author, context_title, "
                       "snippet, full_context, url, due_date, urgency_bucket, draft_reply, "
                       "thread_id, parent_id, status, created_at, updated_at) VALUES (?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &statement, nullptr);
    bool failed = false;
    for (auto _ : state) {
        // SkipWithError() does not leave a range-for loop by itself, so a failed iteration ends
        // the loop here, at the start of the next.
        if (failed)
            break;
        const int batch = g_nextBatch++;
        // Building the records and encoding them as UTF-8 stays out of the timing; binding,
        // stepping and committing are inside it.
        state.PauseTiming();
        // One flat array holds the rows one after another, 16 values each: row 2, column 11 is at
        // 2 * 16 + 11 = 43. The parallel `present` tells NULL from empty text, since both have an
        // empty QByteArray here.
        std::vector<QByteArray> values;
        values.reserve(kSynced * 16);
        std::vector<bool> present;
        for (int i = 0; i < kSynced; ++i) {
            const ui::Mention m = mention(kMentions + batch * kSynced + i);
            // The order must match the column list of the INSERT, as values are bound by position.
            // Required fields are wrapped in optionals so that one loop handles them together with
            // the nullable ones.
            for (const auto &field :
                 {std::optional<QString>(m.id), std::optional<QString>(m.connectorId),
                  std::optional<QString>(m.source), std::optional<QString>(m.author),
                  std::optional<QString>(m.contextTitle), std::optional<QString>(m.snippet),
                  std::optional<QString>(m.fullContext), std::optional<QString>(m.url), m.dueDate,
                  std::optional<QString>(m.urgencyBucket), m.draftReply, m.threadId, m.parentId,
                  std::optional<QString>(m.status), std::optional<QString>(m.createdAt),
                  std::optional<QString>(m.updatedAt)}) {
                present.push_back(field.has_value());
                values.push_back(field ? field->toUtf8() : QByteArray());
            }
        }
        state.ResumeTiming();
        // Takes the write lock at the start and lets the whole batch share one commit.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kSynced; ++i) {
            for (int c = 0; c < 16; ++c) {
                const std::size_t at = static_cast<std::size_t>(i) * 16 + c;
                // SQLITE_STATIC makes SQLite use the buffer without copying it, so `values` must
                // stay alive and unchanged until the row is stepped. Bindings survive
                // sqlite3_reset(), so each row binds all 16 parameters again.
                if (present[at])
                    sqlite3_bind_text(statement, c + 1, values[at].constData(),
                                      static_cast<int>(values[at].size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(statement, c + 1);
            }
            // A failed row is only noted here; after the loop the flag selects ROLLBACK instead of
            // COMMIT.
            if (sqlite3_step(statement) != SQLITE_DONE)
                failed = true;
            sqlite3_reset(statement);
        }
        if (sqlite3_exec(db, failed ? "ROLLBACK" : "COMMIT", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            failed = true;
        if (failed)
            state.SkipWithError(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kSynced);
}

// With nine repetitions the median is the fifth value in order. UseRealTime makes wall-clock time
// decide how many iterations run, so time spent waiting counts too. The unit matters to main(),
// which prints the medians as milliseconds.
BENCHMARK(BM_SyncNewMentionsThroughTheRunner)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_InsertNewMentionsDirect)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

BENCHMARK(BM_ListMentionsThroughCommands)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_ListMentionsDirect)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// These two show where the time goes; main() compares neither with a floor.
BENCHMARK(BM_HostSelectRows)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_MapRowsToMentions)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Prints the runs as usual and keeps the medians of the two lists to compare them at the end:
// wall-clock time, and the CPU time of the whole process (every thread), which a busy machine
// disturbs far less.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    struct Median {
        double real = 0;
        double cpu = 0;
    };

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const auto &run : runs) {
            // The other aggregates, such as the mean, are not kept. The key is the bare function
            // name, without the suffixes the library adds for repetitions and timing mode, so
            // main() can look it up as written in the source.
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                                       run.GetAdjustedCPUTime()};
        }
        // The base class does the printing; without this call the console would show no results.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Median> medians;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    Fixture f;
    g_fixture = &f;
    // The order matters: the host owns the bridge, the transport points to it, and the database
    // handle is requested through that transport.
    f.host = std::make_unique<host::Host>(f.dir.filePath(QStringLiteral("data")));
    ui::setCommandTransport(&f.host->bridge());
    f.db = QCoro::waitFor(ui::getDatabase());
    // The rows the lists read, written as one sync writes them.
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(storeAll(f.db));
    std::printf("storeSyncedMentions of %d mentions, one transaction: %lld ms\n", kMentions,
                static_cast<long long>(timer.elapsed()));

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto compare = [&](const char *label, const char *goal, const char *slow,
                             const char *floor) {
        const auto s = reporter.medians.find(slow);
        const auto d = reporter.medians.find(floor);
        // A benchmark left out by a filter, or without enough good runs for a median, has no
        // entry, and its comparison is silently dropped.
        if (s == reporter.medians.end() || d == reporter.medians.end())
            return;
        const auto &t = s->second;
        const auto &r = d->second;
        // The ratio is slow over direct: 30 ms against 20 ms prints 1.50. The goal is only
        // printed; the exit code does not depend on it.
        std::printf("%s, medians: through the commands %.1f ms wall / %.1f ms CPU; direct %.1f "
                    "ms wall / %.1f ms CPU; ratio %.2f wall, %.2f CPU%s\n",
                    label, t.real, t.cpu, r.real, r.cpu, t.real / r.real, t.cpu / r.cpu, goal);
    };
    const std::string listLabel = "listMentions of " + std::to_string(kMentions) + " rows";
    compare(listLabel.c_str(), "", "BM_ListMentionsThroughCommands", "BM_ListMentionsDirect");
    const std::string syncLabel =
        "a sync bringing " + std::to_string(kSynced) + " new mentions (vs raw sqlite3, one "
        "transaction)";
    compare(syncLabel.c_str(), " (goal: at most 2x)", "BM_SyncNewMentionsThroughTheRunner",
            "BM_InsertNewMentionsDirect");
    benchmark::Shutdown();
    // The transport points into the host, so it is cleared first; otherwise the UI layer would
    // keep a dangling pointer.
    ui::setCommandTransport(nullptr);
    f.host.reset();
    return 0;
}
