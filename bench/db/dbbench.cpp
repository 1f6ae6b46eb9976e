// The cost of reading every mention through the command boundary (store operation, command
// bridge, dispatcher, SQL component, JSON rows, row mapping) against the same select done
// directly on SQLite and decoded into the same records.
#include "src/db/sqlcomponent.h"
#include "src/host.h"
#include "src/hostbridge.h"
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

constexpr int kMentions = 10000;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<host::Host> host;
    ui::DatabaseHandle db;
};

// Made in main(), inside the application object's life.
Fixture *g_fixture = nullptr;

Fixture &fixture() {
    return *g_fixture;
}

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
    if (i % 2)
        m.threadId = QStringLiteral("1714550400.%1").arg(i / 2, 6, 10, QLatin1Char('0'));
    m.status = ui::MentionStatus::New;
    m.createdAt = ui::isoTimestamp(
        QDateTime::fromMSecsSinceEpoch(1714550400000LL + i * 1000LL, QTimeZone::utc()));
    m.updatedAt = m.createdAt;
    return m;
}

QCoro::Task<void> upsertAll(ui::DatabaseHandle db) {
    for (int i = 0; i < kMentions; ++i)
        co_await ui::upsertMention(db, mention(i));
}

void BM_ListMentionsThroughCommands(benchmark::State &state) {
    auto &f = fixture();
    for (auto _ : state) {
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

QString text(sqlite3_stmt *statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

std::optional<QString> optionalText(sqlite3_stmt *statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return text(statement, column);
}

// The floor: one connection and one prepared statement kept across runs, rows decoded straight
// into records on the calling thread.
void BM_ListMentionsDirect(benchmark::State &state) {
    auto &f = fixture();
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
        sqlite3_reset(statement);
        if (mentions.size() != kMentions)
            state.SkipWithError("wrong number of mentions");
        benchmark::DoNotOptimize(mentions.data());
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kMentions);
}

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
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                                       run.GetAdjustedCPUTime()};
        }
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
    f.host = std::make_unique<host::Host>(f.dir.filePath(QStringLiteral("data")));
    ui::setCommandTransport(&f.host->bridge());
    f.db = QCoro::waitFor(ui::getDatabase());
    // The rows the lists read, written one command at a time as a sync writes them.
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(upsertAll(f.db));
    std::printf("upsertMention x %d, one command each: %lld ms\n", kMentions,
                static_cast<long long>(timer.elapsed()));

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto through = reporter.medians.find("BM_ListMentionsThroughCommands");
    const auto direct = reporter.medians.find("BM_ListMentionsDirect");
    if (through != reporter.medians.end() && direct != reporter.medians.end()) {
        const auto &t = through->second;
        const auto &d = direct->second;
        std::printf("listMentions of %d rows, medians: through the commands %.1f ms wall / %.1f "
                    "ms CPU; direct %.1f ms wall / %.1f ms CPU; ratio %.2f wall, %.2f CPU\n",
                    kMentions, t.real, t.cpu, d.real, d.cpu, t.real / d.real, t.cpu / d.cpu);
    }
    benchmark::Shutdown();
    ui::setCommandTransport(nullptr);
    f.host.reset();
    return 0;
}
