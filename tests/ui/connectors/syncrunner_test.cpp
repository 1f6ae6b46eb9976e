#include "tests/ui/connectors/connectorfixture.h"
#include "ui/connectors/appconnectors.h"
#include "ui/connectors/ratelimit.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/syncrunner.h"
#include "ui/store/store.h"

#include <QCoro/QCoroSignal>

using namespace tideloom;
using namespace tideloom::ui;
using fakes::FakeMicrosoft;
using fakes::FakeSlack;
using fakes::Fault;
using fakes::Json;

namespace {

// Opens once, for the runs that wait on it.
class Gate : public QObject {
    Q_OBJECT
  public:
    void open() {
        opened_ = true;
        emit opened();
    }
    bool isOpen() const { return opened_; }
  signals:
    void opened();

  private:
    bool opened_ = false;
};

// A source whose service answers every fetch with a rate limit, optionally only once the
// gate opens.
class LimitedConnector : public Connector {
  public:
    QString id() const override { return QStringLiteral("limited"); }
    QString name() const override { return QStringLiteral("Limited"); }
    QString icon() const override { return {}; }
    QString authMethod() const override { return QStringLiteral("oauth2"); }
    ConnectorCapabilities capabilities() const override { return {}; }
    QCoro::Task<ConnectResult> connect() override { co_return ConnectResult{}; }
    QCoro::Task<void> disconnect() override { co_return; }
    QCoro::Task<std::vector<RawMention>> fetchMentions(SyncCursor) override {
        ++fetches;
        if (gate && !gate->isOpen())
            co_await qCoro(gate, &Gate::opened);
        throw RateLimitedError(QStringLiteral("Limited"), retryAfter);
    }
    Mention normalize(const RawMention &) const override { return {}; }

    int fetches = 0;
    std::chrono::seconds retryAfter{90};
    Gate *gate = nullptr;
};

class SyncRunnerTest : public test::ConnectorFixture {
  protected:
    void SetUp() override {
        ConnectorFixture::SetUp();
        registerApplicationConnectors(registry_, settings_);
    }

    void connectSlack() {
        slack_.acceptToken("xoxp-seeded");
        setSecret("tideloom-slack", R"({"accessToken":"xoxp-seeded","userId":"U0SELF"})");
    }
    void connectOutlook() {
        microsoft_.acceptAccessToken("ms-seeded");
        setSecret(
            "tideloom-outlook",
            R"({"accessToken":"ms-seeded","expiresAt":"2999-01-01T00:00:00.000Z","accountEmail":"a"})");
    }
    void connectJira() {
        setSecret("tideloom-jira", R"({"accessToken":"atl","expiresAt":"2999-01-01T00:00:00.000Z",)"
                                   R"("cloudId":"c1","siteName":"acme"})");
    }

    QStringList storedIds() {
        QStringList ids;
        for (const auto &m : test::await(listMentions(database())))
            ids.append(m.id);
        ids.sort();
        return ids;
    }

    ConnectorRegistry registry_;
};

TEST_F(SyncRunnerTest, WithNoSourceConnectedItStoresNothingAndLogsNothing) {
    test::await(syncAll(registry_, database()));
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(slack_.requests().empty());
    EXPECT_TRUE(microsoft_.requests().empty());
    EXPECT_TRUE(atlassian_.requests().empty());
}

TEST_F(SyncRunnerTest, OneConnectorsFailureIsLoggedOnceAndTheOthersAreStored) {
    connectSlack();
    connectOutlook();
    connectJira();
    slack_.setMatches(
        Json::array({slack_.match("1712345001.000001", "hi <@U0SELF>", "C1", "general", "U0X", "x"),
                     slack_.match("1712345002.000002", "again", "C1", "general", "U0X", "x")}));
    microsoft_.setFault(FakeMicrosoft::kInbox, Fault::htmlPage());

    // The variant that finds the shared database itself.
    test::await(syncAll(registry_));

    EXPECT_EQ(storedIds(),
              (QStringList{"slack-C1-1712345001.000001", "slack-C1-1712345002.000002"}));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text, "Sync failed for connector \"outlook\":");
    EXPECT_FALSE(log_[0].error.isEmpty());
}

TEST_F(SyncRunnerTest, ConnectorsAreSyncedSideBySide) {
    connectSlack();
    connectOutlook();
    microsoft_.setMessages(Json::array(
        {FakeMicrosoft::message("AAMk-1", "s", "A", "a@x", "p", "2024-04-05T09:00:00Z", "c")}));
    slack_.setMatches(Json::array({slack_.match("1712345001.000001", "t", "C1", "g", "U0X", "x")}));
    // Slack's search answers only once Outlook's mail has been asked for: were the runs one
    // after another, Outlook would never be asked while Slack waits.
    slack_.setHold(FakeSlack::kSearch,
                   [this] { return !microsoft_.requests(FakeMicrosoft::kInbox).empty(); });

    test::await(syncAll(registry_, database()));
    EXPECT_EQ(slack_.holdsTimedOut(), 0);
    EXPECT_EQ(storedIds(), (QStringList{"outlook-AAMk-1", "slack-C1-1712345001.000001"}));
    EXPECT_TRUE(log_.empty());
}

TEST_F(SyncRunnerTest, TwoItemsWithOneIdLeaveOneRowHoldingTheLaterItem) {
    connectSlack();
    slack_.setMatches(
        Json::array({slack_.match("1712345001.000001", "earlier text", "C1", "g", "U0X", "x"),
                     slack_.match("1712345001.000001", "later text", "C1", "g", "U0X", "x")}));
    test::await(syncAll(registry_, database()));
    const auto mentions = test::await(listMentions(database()));
    ASSERT_EQ(mentions.size(), 1);
    EXPECT_EQ(mentions[0].snippet, "later text");
}

TEST_F(SyncRunnerTest, AMentionNoLongerReturnedKeepsItsStatusUnlessItsMailWasRead) {
    connectSlack();
    connectOutlook();
    slack_.setMatches(Json::array({slack_.match("1712345001.000001", "t", "C1", "g", "U0X", "x")}));
    microsoft_.setMessages(Json::array(
        {FakeMicrosoft::message("AAMk-1", "s", "A", "a@x", "p", "2024-04-05T09:00:00Z", "c")}));
    const auto db = database();
    test::await(syncAll(registry_, db));
    test::await(updateMentionStatus(db, "slack-C1-1712345001.000001", "snoozed"));

    // The message got older than the search reaches; the mail was read elsewhere, which the
    // whole inbox listing shows.
    slack_.setMatches(Json::array());
    microsoft_.setMessages(Json::array());
    test::await(syncAll(registry_, db));

    QHash<QString, QString> statuses;
    for (const auto &m : test::await(listMentions(db)))
        statuses.insert(m.id, m.status);
    EXPECT_EQ(statuses, (QHash<QString, QString>{{"slack-C1-1712345001.000001", "snoozed"},
                                                 {"outlook-AAMk-1", "done"}}));
    EXPECT_TRUE(log_.empty());
}

TEST_F(SyncRunnerTest, ARateLimitedConnectorPausesAloneAndIsLoggedOnce) {
    FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0), QTimeZone::utc()),
                     QTimeZone(2 * 3600));
    setClock(&clock);
    auto limited = std::make_shared<LimitedConnector>();
    registry_.registerConnector(limited);
    connectSlack();
    slack_.setMatches(Json::array({slack_.match("1712345001.000001", "t", "C1", "g", "U0X", "x")}));
    const auto db = database();

    test::await(syncAll(registry_, db));
    EXPECT_EQ(limited->fetches, 1);
    EXPECT_EQ(storedIds(), (QStringList{"slack-C1-1712345001.000001"}));
    ASSERT_EQ(log_.size(), 1u);
    // Until 10:01:30 UTC, shown in the user's zone.
    EXPECT_EQ(log_[0].text, "Sync paused for connector \"limited\" until 12:01:");
    EXPECT_EQ(log_[0].error, "Limited asked to wait 90 s before the next request");

    // While the pause lasts the source is not asked and nothing more is logged; the others
    // keep syncing.
    clock.advanceSecs(89);
    slack_.setMatches(Json::array({slack_.match("1712345002.000002", "u", "C1", "g", "U0X", "x")}));
    test::await(syncAll(registry_));
    EXPECT_EQ(limited->fetches, 1);
    EXPECT_EQ(storedIds(),
              (QStringList{"slack-C1-1712345001.000001", "slack-C1-1712345002.000002"}));
    EXPECT_EQ(log_.size(), 1u);

    // Once it is over the source is asked again, and a new limit is a new pause.
    clock.advanceSecs(1);
    limited->retryAfter = std::chrono::seconds(3600);
    test::await(syncAll(registry_, db));
    EXPECT_EQ(limited->fetches, 2);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[1].text, "Sync paused for connector \"limited\" until 13:01:");
}

TEST_F(SyncRunnerTest, RunsThatMeetTheSameLimitMakeOnePause) {
    FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0), QTimeZone::utc()),
                     QTimeZone::utc());
    setClock(&clock);
    Gate gate;
    auto limited = std::make_shared<LimitedConnector>();
    limited->gate = &gate;
    registry_.registerConnector(limited);
    const auto db = database();

    // A poll and a Triage selection both ask before either answer arrives.
    auto first = syncAll(registry_, db);
    auto second = syncAll(registry_, db);
    ASSERT_TRUE(test::waitUntil([&] { return limited->fetches == 2; }));
    gate.open();
    test::await(std::move(first));
    test::await(std::move(second));

    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text, "Sync paused for connector \"limited\" until 10:01:");
    test::await(syncAll(registry_, db));
    EXPECT_EQ(limited->fetches, 2);
}

} // namespace

#include "syncrunner_test.moc"
