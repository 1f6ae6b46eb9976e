// What the views say about a source's syncs: the line in Settings, the sidebar's mark and the
// banner over Triage.

#include "tests/ui/app/uifixture.h"
#include "ui/views/sourcehealth.h"

#include <gtest/gtest.h>

using namespace tideloom::ui;
using namespace tideloom::test;

namespace {

// 10:30 UTC; the user's zone is two hours ahead.
const QDateTime kNow(QDate(2024, 6, 1), QTime(10, 30), QTimeZone::utc());
const QTimeZone kZone(2 * 3600);

SourceSyncState stateOf(SyncProblem problem, std::optional<QString> lastSuccessAt = std::nullopt,
                        std::optional<QString> text = std::nullopt) {
    SourceSyncState state;
    state.problem = problem;
    state.lastSuccessAt = std::move(lastSuccessAt);
    state.lastFailureText = std::move(text);
    return state;
}

TEST(SourceHealth, TheSyncLineSaysWhatTheUserCanDo) {
    FixedClock clock(kNow, kZone);
    setClock(&clock);
    SourceSyncState running = stateOf(SyncProblem::Offline, "2024-06-01T10:00:00.000Z");
    running.running = 1;
    SourceSyncState paused = stateOf(SyncProblem::Paused, std::nullopt, "asked to wait 60 s");
    paused.pausedUntil = "2024-06-01T10:31:00.000Z";
    struct Case {
        const char *what;
        SourceSyncState state;
        const char *line;
    };
    const Case cases[] = {
        {"never synced", stateOf(SyncProblem::None), "Not synced yet"},
        {"synced 3 minutes ago", stateOf(SyncProblem::None, "2024-06-01T10:27:00.000Z"),
         "Synced 3m ago"},
        {"synced seconds ago", stateOf(SyncProblem::None, "2024-06-01T10:29:50.000Z"),
         "Synced just now"},
        {"a run in flight hides the last outcome", running, "Syncing…"},
        {"sign-in refused", stateOf(SyncProblem::SignInNeeded, std::nullopt, "invalid_auth"),
         "Outlook needs you to sign in again"},
        {"service trouble with its text",
         stateOf(SyncProblem::ServiceTrouble, std::nullopt, "Access is denied."),
         "Outlook is having trouble: Access is denied."},
        {"service trouble without words", stateOf(SyncProblem::ServiceTrouble),
         "Outlook is having trouble"},
        {"offline", stateOf(SyncProblem::Offline, "2024-06-01T10:00:00.000Z"),
         "Offline — could not reach Outlook"},
        {"paused, in the user's zone", paused, "Paused until 12:31 — Outlook asked to wait"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(syncStateLine("Outlook", c.state, kZone), QString::fromUtf8(c.line)) << c.what;
    setClock(nullptr);
}

TEST(SourceHealth, TheBannerNamesARefusedSignInFirstAndOfflineOnlyWhenEverySourceIs) {
    const auto source = [](const char *id, const char *name, SourceSyncState state,
                           const char *status = "connected") {
        return BannerSource{id, name, status, std::move(state)};
    };
    const SourceSyncState fine = stateOf(SyncProblem::None, "2024-06-01T07:00:00.000Z");
    const SourceSyncState offlineEarly = stateOf(SyncProblem::Offline, "2024-06-01T07:41:00.000Z");
    const SourceSyncState offlineLate = stateOf(SyncProblem::Offline, "2024-06-01T09:05:00.000Z");
    const SourceSyncState offlineNever = stateOf(SyncProblem::Offline);
    const SourceSyncState refused = stateOf(SyncProblem::SignInNeeded);
    struct Case {
        const char *what;
        QList<BannerSource> sources;
        const char *text;
        const char *reconnectId;
    };
    const Case cases[] = {
        {"no source", {}, "", ""},
        {"all fine", {source("slack", "Slack", fine), source("outlook", "Outlook", fine)}, "", ""},
        {"a refused sign-in",
         {source("slack", "Slack", fine), source("outlook", "Outlook", refused)},
         "Outlook needs you to sign in again",
         "outlook"},
        {"a connection marked error before any sync of this run",
         {source("slack", "Slack", stateOf(SyncProblem::None), "error")},
         "Slack needs you to sign in again",
         "slack"},
        {"the sign-in wins over offline",
         {source("slack", "Slack", offlineEarly), source("outlook", "Outlook", refused)},
         "Outlook needs you to sign in again",
         "outlook"},
        {"one of two offline",
         {source("slack", "Slack", offlineEarly), source("jira", "J", fine)},
         "",
         ""},
        {"every source offline: the newest sync, in the user's zone",
         {source("slack", "Slack", offlineEarly), source("outlook", "Outlook", offlineLate)},
         "Offline — showing what was synced at 11:05",
         ""},
        {"offline and never synced",
         {source("slack", "Slack", offlineNever)},
         "Offline — nothing has synced yet",
         ""},
    };
    for (const auto &c : cases) {
        const TriageBanner banner = triageBanner(c.sources, kZone);
        EXPECT_EQ(banner.text, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(banner.reconnectId, QString::fromUtf8(c.reconnectId)) << c.what;
    }
}

TEST(SourceHealth, TheMarkFollowsTheRunThenTheProblem) {
    SourceSyncState running = stateOf(SyncProblem::SignInNeeded);
    running.running = 2;
    EXPECT_EQ(sourceMark(running, "error"), "syncing");
    EXPECT_EQ(sourceMark(stateOf(SyncProblem::None), "connected"), "fine");
    EXPECT_EQ(sourceMark(stateOf(SyncProblem::None), "error"), "failing");
    EXPECT_EQ(sourceMark(stateOf(SyncProblem::Offline), "connected"), "failing");
}

} // namespace
