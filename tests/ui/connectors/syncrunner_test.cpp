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
    LimitedConnector()
        : Connector({.id = QStringLiteral("limited"), .name = QStringLiteral("Limited")}) {}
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

// A source whose complete listing holds the given ids; normalizing the item named `unmappable`
// throws, and the one named `unstorable` maps to a mention the database refuses (no author).
class ScriptedConnector : public Connector {
  public:
    ScriptedConnector()
        : Connector({.id = QStringLiteral("scripted"), .name = QStringLiteral("Scripted")}) {}
    QCoro::Task<ConnectResult> connect() override { co_return ConnectResult{}; }
    QCoro::Task<void> disconnect() override { co_return; }
    QCoro::Task<std::vector<RawMention>> fetchMentions(SyncCursor) override {
        std::vector<RawMention> items;
        for (const QString &itemId : ids)
            items.push_back({id(), Json{{"id", itemId.toStdString()}}});
        co_return items;
    }
    QCoro::Task<Listing> fetchListing(SyncCursor cursor) override {
        Listing listing;
        listing.items = co_await fetchMentions(std::move(cursor));
        listing.complete = true;
        co_return listing;
    }
    Mention normalize(const RawMention &raw) const override {
        const QString itemId = QString::fromStdString(raw.payload.at("id").get<std::string>());
        if (itemId == unmappable)
            throw std::runtime_error("cannot map " + itemId.toStdString());
        Mention m = mention(itemId, QStringLiteral("from this sync"));
        if (itemId == unstorable)
            m.author = QString();
        return m;
    }

    static Mention mention(const QString &id, const QString &snippet) {
        Mention m;
        m.id = id;
        m.connectorId = m.source = QStringLiteral("scripted");
        m.author = QStringLiteral("Ann");
        m.contextTitle = QStringLiteral("t");
        m.snippet = m.fullContext = snippet;
        m.url = QStringLiteral("https://example.invalid/") + id;
        m.urgencyBucket = UrgencyBucket::Today;
        m.status = MentionStatus::New;
        m.createdAt = m.updatedAt = QStringLiteral("2024-04-05T09:00:00.000Z");
        return m;
    }

    QStringList ids;
    QString unmappable;
    QString unstorable;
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

    QStringList storedIds() { return test::storedIds(database()); }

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

// A sync is stored whole or not at all: a failure on its second item keeps the first item out,
// leaves the stored rows as they were (a changed one not rewritten, an unlisted one not
// retired) and fails that source's run alone.
TEST_F(SyncRunnerTest, ASyncThatFailsMidwayStoresNothingOfItself) {
    struct Case {
        const char *name;
        QString unmappable;
        QString unstorable;
        QString expectedError;
    };
    const std::vector<Case> cases = {
        {"an item that cannot be normalized", "s-2", "", "cannot map s-2"},
        {"an item the database refuses", "", "s-2",
         "error returned from database: (code: 1299) NOT NULL constraint failed: "
         "mentions.author"},
    };
    const auto db = database();
    auto scripted = std::make_shared<ScriptedConnector>();
    registry_.registerConnector(scripted);
    const Mention kept = ScriptedConnector::mention("s-1", "stored before");
    const Mention unlisted = ScriptedConnector::mention("s-0", "no longer listed");
    test::await(upsertMention(db, kept));
    test::await(upsertMention(db, unlisted));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        scripted->ids = QStringList{"s-1", "s-2", "s-3"};
        scripted->unmappable = c.unmappable;
        scripted->unstorable = c.unstorable;
        test::await(syncAll(registry_, db));

        QHash<QString, Mention> stored;
        for (const auto &m : test::await(listMentions(db)))
            stored.insert(m.id, m);
        EXPECT_EQ(stored, (QHash<QString, Mention>{{kept.id, kept}, {unlisted.id, unlisted}}));
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_EQ(log_[0].text, "Sync failed for connector \"scripted\":");
        EXPECT_EQ(log_[0].error, c.expectedError);
    }

    // Once the item is fixed, the whole sync is stored.
    scripted->unmappable = scripted->unstorable = QString();
    test::await(syncAll(registry_, db));
    QHash<QString, QString> stored;
    for (const auto &m : test::await(listMentions(db)))
        stored.insert(m.id, m.status + " " + m.snippet);
    EXPECT_EQ(stored, (QHash<QString, QString>{{"s-0", "done no longer listed"},
                                               {"s-1", "new from this sync"},
                                               {"s-2", "new from this sync"},
                                               {"s-3", "new from this sync"}}));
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
