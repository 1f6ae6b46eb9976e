// The background poll end to end: the real host (SQL, relay, keychain, notifications) in a
// scratch directory, the Slack connector against the fake Slack, the notification arriving at
// the fake notification daemon on the private session bus, and the clock standing still at
// chosen local times in Berlin.

#include "src/host/host.h"
#include "src/host/hostbridge.h"
#include "tests/fakes/fakenotifications.h"
#include "tests/fakes/fakeslack.h"
#include "tests/support/errorlog.h"
#include "tests/support/fakeservices.h"
#include "tests/support/scratchhost.h"
#include "tests/support/testsupport.h"
#include "ui/bridge/clock.h"
#include "ui/bridge/commandbridge.h"
#include "ui/bridge/errorlog.h"
#include "ui/bridge/notificationfacade.h"
#include "ui/connectors/appconnectors.h"
#include "ui/connectors/oauth/tokenrecord.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/servicesettings.h"
#include "ui/connectors/syncrunner.h"
#include "ui/scheduling/attentionscheduler.h"
#include "ui/scheduling/digest.h"
#include "ui/store/database.h"
#include "ui/store/store.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace tideloom;
using namespace tideloom::ui;
using test::await;
using test::LogEntry;

namespace {

const QTimeZone kBerlin("Europe/Berlin");
constexpr const char *kToken = "xoxp-scheduler-test";

// A local time in Berlin ("2024-03-05T09:03" or with seconds).
QDateTime berlin(const char *local) {
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate);
    return QDateTime(parsed.date(), parsed.time(), kBerlin);
}

// Passes commands on to the host, keeps a copy of what was sent, and answers chosen commands
// itself: a fixed value, or a failure with a given text.
class SteeringTransport : public CommandTransport {
  public:
    struct Answer {
        bool ok;
        Json value;
        std::string error;
    };

    void setInner(CommandTransport *inner) { inner_ = inner; }
    void invoke(const std::string &name, const Json &args, Done done) override {
        sent.push_back({name, args});
        if (const auto it = answers.find(name); it != answers.end()) {
            done(it->second.ok, it->second.value, it->second.error);
            return;
        }
        inner_->invoke(name, args, std::move(done));
    }
    std::size_t count(const std::string &name) const {
        return static_cast<std::size_t>(std::count_if(
            sent.begin(), sent.end(), [&](const auto &call) { return call.first == name; }));
    }

    std::map<std::string, Answer> answers;
    std::vector<std::pair<std::string, Json>> sent;

  private:
    CommandTransport *inner_ = nullptr;
};

class AttentionSchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(daemon_.start()) << daemon_.lastError().toStdString();
        host_.start();
        transport_.setInner(&host_->bridge());
        setCommandTransport(&transport_);
        resetSharedDatabase();
        setClock(&clock_);

        slack_.acceptToken(kToken);
        await(storeTokenRecord(QStringLiteral("tideloom-slack"),
                               TokenRecord{{"accessToken", kToken}, {"userId", "U0SELF"}}));
        const std::string fake = slack_.base();
        registry_ = std::make_shared<ConnectorRegistry>();
        registerApplicationConnectors(*registry_, test::fakeServiceSettings(fake, fake, fake));
        makeFacade();
        scheduler_ = std::make_unique<AttentionScheduler>(
            registry_, *facade_, [this](QList<Mention> mentions, QList<Connection> connections) {
                ++reloads_;
                shownMentions_ = std::move(mentions);
                shownConnections_ = std::move(connections);
            });

        db_ = await(getDatabase());
        await(saveConnection(db_, Connection{"slack", "slack", "Fake Workspace", "connected",
                                             "2024-03-01T10:00:00.000Z"}));
        // Most cases are about cadences; quiet hours are switched on where they matter.
        setPreference("quietHoursEnabled", "false");
    }

    void TearDown() override {
        scheduler_.reset();
        // Let every notification handed to the host arrive here, not at the next test's daemon.
        daemon_.waitForReceived(notifyCommands());
        transport_.answers.clear();
        await(deleteTokenRecord(QStringLiteral("tideloom-slack")));
        facade_.reset();
        setClock(nullptr);
        setCommandTransport(nullptr);
    }

    // A facade made now, after the host's first permission answer has settled it.
    void makeFacade() {
        facade_ = std::make_unique<NotificationFacade>();
        const std::size_t asked = transport_.count("plugin:notification|is_permission_granted");
        ASSERT_GE(asked, 1u);
        if (!transport_.answers.contains("plugin:notification|is_permission_granted") ||
            transport_.answers.at("plugin:notification|is_permission_granted").value.is_boolean())
            ASSERT_TRUE(test::waitUntil([&] { return facade_->permission() != "default"; }));
    }

    void standAt(const char *local) { clock_.set(berlin(local)); }

    void setPreference(const char *key, const QString &value) {
        await(savePreference(db_, QString::fromLatin1(key), value));
    }
    Preferences preferences() { return await(loadPreferences(db_)); }

    // What the fake Slack returns from now on: messages at these Berlin times, each in its own
    // channel ("#c<n>") by its own author ("Author <n>").
    struct Item {
        int n;
        const char *createdLocal;
    };
    void sourceReturns(std::initializer_list<Item> items) {
        Json matches = Json::array();
        for (const Item &item : items)
            matches.push_back(slack_.match(ts(item), "<@U0SELF> please look", "C" + num(item.n),
                                           "c" + num(item.n), "U" + num(item.n),
                                           "Author " + num(item.n)));
        slack_.setMatches(matches);
    }
    static std::string num(int n) { return std::to_string(n); }
    // Each item's own timestamp: its Berlin time plus its number in microseconds.
    static std::string ts(const Item &item) {
        return std::to_string(berlin(item.createdLocal).toSecsSinceEpoch()) + ".000" +
               QStringLiteral("%1").arg(item.n, 3, 10, QLatin1Char('0')).toStdString();
    }
    static QString idOf(const Item &item) {
        return QString::fromStdString("slack-C" + num(item.n) + "-" + ts(item));
    }
    Mention stored(const Item &item) {
        for (const Mention &m : await(listMentions(db_)))
            if (m.id == idOf(item))
                return m;
        ADD_FAILURE() << "not stored: " << idOf(item).toStdString();
        return {};
    }

    // A sync outside the poll: the start-up sync or a Triage selection.
    void syncOutsidePoll() { await(syncAll(*registry_, db_)); }

    void poll() { await(scheduler_->backgroundPoll()); }

    std::size_t notifyCommands() const { return transport_.count("plugin:notification|notify"); }

    // After a poll: exactly `count` notifications were handed to the host in total, and the
    // daemon received exactly those.
    void expectNotifications(std::size_t count) {
        EXPECT_EQ(notifyCommands(), count);
        if (count > 0)
            ASSERT_TRUE(daemon_.waitForReceived(count));
        EXPECT_EQ(daemon_.received().size(), count);
    }
    void expectLastNotification(const QByteArray &title, const QByteArray &body) {
        ASSERT_FALSE(daemon_.received().empty());
        EXPECT_EQ(daemon_.received().back().summary.toUtf8(), title);
        EXPECT_EQ(daemon_.received().back().body.toUtf8(), body);
    }

    std::vector<test::LogEntry> pollFailures() const {
        return log_.logged(QStringLiteral("Background poll failed:"));
    }

    // Fakes first, so that they outlive the host that talks to them.
    fakes::FakeSlack slack_;
    fakes::FakeNotifications daemon_;
    test::ScratchHost host_;
    SteeringTransport transport_;
    FixedClock clock_{berlin("2024-03-05T12:00"), kBerlin};
    std::shared_ptr<ConnectorRegistry> registry_;
    std::unique_ptr<NotificationFacade> facade_;
    std::unique_ptr<AttentionScheduler> scheduler_;
    DatabaseHandle db_;
    int reloads_ = 0;
    QList<Mention> shownMentions_;
    QList<Connection> shownConnections_;
    test::ErrorLogCapture log_;
};

const QString yesterday16 = QStringLiteral("2024-03-04T15:00:00.000Z"); // Berlin is UTC+1
const QString today09 = QStringLiteral("2024-03-05T08:00:00.000Z");
const QString today16 = QStringLiteral("2024-03-05T15:00:00.000Z");

// ---- the real-time cadence

TEST_F(AttentionSchedulerTest, RealtimeNotifiesOnlyWhatThePollsOwnSyncMadeNew) {
    setPreference("digestCadence", "realtime");
    const Item a{1, "2024-03-05T10:00"}, b{2, "2024-03-05T11:00"};

    // Arrived through the start-up sync: already "new" in the poll's snapshot.
    sourceReturns({a});
    syncOutsidePoll();
    poll();
    expectNotifications(0);
    EXPECT_EQ(reloads_, 1);

    // Arrived during the poll's own sync.
    sourceReturns({a, b});
    poll();
    expectNotifications(1);
    expectLastNotification("1 new thing needs you", "#c2 \xC2\xB7 Author 2");

    // Seen by the previous poll: not fresh any more.
    poll();
    expectNotifications(1);
    EXPECT_TRUE(pollFailures().empty());
}

TEST_F(AttentionSchedulerTest, RealtimeRaisesOneNotificationForManyItems) {
    setPreference("digestCadence", "realtime");
    const Item a{1, "2024-03-05T10:00"}, b{2, "2024-03-05T11:00"}, c{3, "2024-03-05T11:30"},
        d{4, "2024-03-05T11:45"};
    sourceReturns({a});
    syncOutsidePoll();

    sourceReturns({a, b, c, d});
    poll();
    expectNotifications(1);
    expectLastNotification("3 new things need you", "Open Tideloom to see what's new.");
}

TEST_F(AttentionSchedulerTest, RealtimeSeesAnItemOfATriageSyncAsNotFresh) {
    setPreference("digestCadence", "realtime");
    const Item a{1, "2024-03-05T10:00"};
    sourceReturns({a});
    syncOutsidePoll(); // the Triage selection between two polls
    poll();
    expectNotifications(0);
    EXPECT_EQ(stored(a).status, MentionStatus::New);
}

TEST_F(AttentionSchedulerTest, RealtimeKeepsDismissedItemsQuietAndNotifiesSnoozedOnesAgain) {
    // A dismissed item that its source still returns stays "done", so it is not new again; a
    // snoozed one comes back as "new" and counts as fresh.
    struct Case {
        const char *status;
        const char *statusAfterPoll;
        std::size_t notifications;
    };
    const Case cases[] = {{"done", "done", 0}, {"snoozed", "new", 1}};
    setPreference("digestCadence", "realtime");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const Item item{++n, "2024-03-05T10:00"};
        sourceReturns({item});
        syncOutsidePoll();
        await(updateMentionStatus(db_, idOf(item), c.status));
        const std::size_t before = notifyCommands();

        poll();
        EXPECT_EQ(stored(item).status, c.statusAfterPoll);
        EXPECT_EQ(notifyCommands() - before, c.notifications);
    }
    expectNotifications(1);
    expectLastNotification("1 new thing needs you", "#c2 \xC2\xB7 Author 2");
}

TEST_F(AttentionSchedulerTest, RealtimeItemsArrivingInQuietHoursAreNeverNotified) {
    setPreference("digestCadence", "realtime");
    setPreference("quietHoursEnabled", "true");
    setPreference("quietHoursStart", "21:00");
    setPreference("quietHoursEnd", "08:00");
    const Item a{1, "2024-03-05T22:30"};

    standAt("2024-03-05T23:00");
    sourceReturns({a});
    poll();
    expectNotifications(0);
    // The sync and the reload happened all the same.
    EXPECT_EQ(reloads_, 1);
    ASSERT_EQ(shownMentions_.size(), 1);
    EXPECT_EQ(shownMentions_.front().id, idOf(a));

    standAt("2024-03-06T08:05");
    poll();
    expectNotifications(0);
    EXPECT_EQ(preferences().lastDigestSentAt, std::nullopt);
}

TEST_F(AttentionSchedulerTest, RealtimeNeitherReadsNorWritesTheLastDigest) {
    setPreference("digestCadence", "realtime");
    setPreference("lastDigestSentAt", "not a time");
    const Item a{1, "2024-03-05T10:00"};
    sourceReturns({a});
    standAt("2024-03-05T16:01");
    poll();
    expectNotifications(1);
    EXPECT_EQ(preferences().lastDigestSentAt, QString("not a time"));
    EXPECT_TRUE(pollFailures().empty());
}

// ---- digests

TEST_F(AttentionSchedulerTest, TwiceDailyThroughOneDay) {
    setPreference("digestCadence", "twice_daily");
    setPreference("lastDigestSentAt", yesterday16);
    const Item morning{1, "2024-03-05T08:30"}, noon{2, "2024-03-05T12:00"};
    sourceReturns({morning});

    struct Step {
        const char *now;
        std::size_t notificationsSoFar;
        QString lastDigestSentAt;
    };
    const Step steps[] = {
        {"2024-03-05T08:59", 0, yesterday16},
        {"2024-03-05T09:03", 1, today09},
        {"2024-03-05T09:08", 1, today09},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.now);
        standAt(step.now);
        poll();
        expectNotifications(step.notificationsSoFar);
        EXPECT_EQ(preferences().lastDigestSentAt, step.lastDigestSentAt);
    }
    expectLastNotification("1 new thing needs you", "#c1 \xC2\xB7 Author 1");

    // The 16:00 digest counts only what is newer at its source than the 09:00 one.
    sourceReturns({morning, noon});
    standAt("2024-03-05T16:01");
    poll();
    expectNotifications(2);
    expectLastNotification("1 new thing needs you", "#c2 \xC2\xB7 Author 2");
    EXPECT_EQ(preferences().lastDigestSentAt, today16);
    EXPECT_TRUE(pollFailures().empty());
}

TEST_F(AttentionSchedulerTest, NothingIsDueJustAfterMidnight) {
    setPreference("digestCadence", "twice_daily");
    setPreference("lastDigestSentAt", yesterday16);
    sourceReturns({{1, "2024-03-04T23:50"}});
    standAt("2024-03-05T00:05");
    poll();
    expectNotifications(0);
    EXPECT_EQ(preferences().lastDigestSentAt, yesterday16);
}

TEST_F(AttentionSchedulerTest, FirstDigestEverCountsEveryNewItem) {
    setPreference("digestCadence", "once_daily");
    const Item old{1, "2020-01-01T12:00"}, recent{2, "2024-03-05T07:00"},
        dismissed{3, "2024-03-04T10:00"}, older{4, "2023-06-01T12:00"};
    sourceReturns({old, recent, dismissed, older});
    syncOutsidePoll();
    await(updateMentionStatus(db_, idOf(dismissed), "done"));

    standAt("2024-03-05T09:03");
    poll();
    expectNotifications(1);
    expectLastNotification("3 new things need you", "Open Tideloom to see what's new.");
    EXPECT_EQ(preferences().lastDigestSentAt, today09);
}

TEST_F(AttentionSchedulerTest, DigestCountsItemsByTheirTimeAtTheSource) {
    setPreference("digestCadence", "twice_daily");
    setPreference("lastDigestSentAt", today09);
    // Fetched for the first time after the 09:00 digest, but written at 08:30.
    const Item late{1, "2024-03-05T08:30"};
    sourceReturns({late});

    standAt("2024-03-05T16:01");
    poll();
    expectNotifications(0);
    EXPECT_EQ(stored(late).status, MentionStatus::New);
    EXPECT_EQ(preferences().lastDigestSentAt, today16);
}

TEST_F(AttentionSchedulerTest, DueDigestWithoutNewItemsStillStoresItsSlot) {
    setPreference("digestCadence", "twice_daily");
    setPreference("lastDigestSentAt", yesterday16);
    standAt("2024-03-05T09:03");
    poll();
    expectNotifications(0);
    EXPECT_EQ(preferences().lastDigestSentAt, today09);
    EXPECT_TRUE(pollFailures().empty());
}

TEST_F(AttentionSchedulerTest, DigestHeldByQuietHoursComesWhenTheyEndTheSameDay) {
    setPreference("digestCadence", "twice_daily");
    setPreference("lastDigestSentAt", yesterday16);
    setPreference("quietHoursEnabled", "true");
    setPreference("quietHoursStart", "21:00");
    setPreference("quietHoursEnd", "10:00");
    sourceReturns({{1, "2024-03-05T07:00"}, {2, "2024-03-05T07:30"}});

    standAt("2024-03-05T09:03");
    poll();
    expectNotifications(0);
    EXPECT_EQ(preferences().lastDigestSentAt, yesterday16);

    standAt("2024-03-05T10:00");
    poll();
    expectNotifications(1);
    expectLastNotification("2 new things need you", "Open Tideloom to see what's new.");
    EXPECT_EQ(preferences().lastDigestSentAt, today09);
}

TEST_F(AttentionSchedulerTest, DigestHeldByQuietHoursPastMidnightWaitsForTheNextSlot) {
    setPreference("digestCadence", "twice_daily");
    setPreference("lastDigestSentAt", today09);
    setPreference("quietHoursEnabled", "true");
    setPreference("quietHoursStart", "15:30");
    setPreference("quietHoursEnd", "00:30");
    const Item item{1, "2024-03-05T14:00"};
    sourceReturns({item});

    standAt("2024-03-05T16:01");
    poll();
    // Yesterday's 16:00 slot is not delivered after midnight.
    standAt("2024-03-06T00:35");
    poll();
    expectNotifications(0);
    EXPECT_EQ(preferences().lastDigestSentAt, today09);

    // The item comes with the next day's first digest.
    standAt("2024-03-06T09:01");
    poll();
    expectNotifications(1);
    expectLastNotification("1 new thing needs you", "#c1 \xC2\xB7 Author 1");
    EXPECT_EQ(preferences().lastDigestSentAt, QString("2024-03-06T08:00:00.000Z"));
}

TEST_F(AttentionSchedulerTest, SwitchingFromRealtimeContinuesFromTheStoredDigest) {
    setPreference("digestCadence", "realtime");
    setPreference("lastDigestSentAt", yesterday16);
    const Item beforeLast{1, "2024-03-04T14:00"}, afterLast{2, "2024-03-05T08:00"};
    sourceReturns({beforeLast, afterLast});
    syncOutsidePoll();
    standAt("2024-03-05T09:03");
    poll();
    expectNotifications(0);

    // Settings change the cadence; the next poll reads it from the store.
    setPreference("digestCadence", "twice_daily");
    standAt("2024-03-05T09:08");
    poll();
    expectNotifications(1);
    expectLastNotification("1 new thing needs you", "#c2 \xC2\xB7 Author 2");
    EXPECT_EQ(preferences().lastDigestSentAt, today09);
}

// ---- permission

TEST_F(AttentionSchedulerTest, RefusedNotificationsStillStoreTheSlotAndAreAskedForEveryTime) {
    transport_.answers["plugin:notification|is_permission_granted"] = {true, false, {}};
    transport_.answers["plugin:notification|request_permission"] = {true, "denied", {}};
    makeFacade();
    scheduler_ = std::make_unique<AttentionScheduler>(registry_, *facade_,
                                                      [](QList<Mention>, QList<Connection>) {});
    ASSERT_EQ(facade_->permission(), "denied");

    setPreference("digestCadence", "twice_daily");
    setPreference("lastDigestSentAt", yesterday16);
    sourceReturns({{1, "2024-03-05T08:00"}});
    standAt("2024-03-05T09:03");
    poll();
    EXPECT_EQ(transport_.count("plugin:notification|request_permission"), 1u);
    expectNotifications(0);
    EXPECT_EQ(preferences().lastDigestSentAt, today09);

    sourceReturns({{1, "2024-03-05T08:00"}, {2, "2024-03-05T12:00"}});
    standAt("2024-03-05T16:01");
    poll();
    EXPECT_EQ(transport_.count("plugin:notification|request_permission"), 2u);
    expectNotifications(0);
    EXPECT_EQ(preferences().lastDigestSentAt, today16);
    EXPECT_TRUE(pollFailures().empty());
}

TEST_F(AttentionSchedulerTest, UndecidedPermissionIsAskedOfTheHostThenRequested) {
    struct Case {
        const char *name;
        Json hostAnswer;    // to "is_permission_granted"
        Json requestAnswer; // to "request_permission"
        std::size_t requests;
        std::size_t notifications;
    };
    const Case cases[] = {
        {"host grants", true, "denied", 0, 1},
        {"host refuses, request grants", false, "granted", 1, 1},
        {"host undecided, request prompts", nullptr, "prompt", 1, 0},
    };
    setPreference("digestCadence", "realtime");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The facade is made while the host is undecided, so its permission stays "default".
        transport_.answers["plugin:notification|is_permission_granted"] = {true, nullptr, {}};
        makeFacade();
        ASSERT_EQ(facade_->permission(), "default");
        scheduler_ = std::make_unique<AttentionScheduler>(registry_, *facade_,
                                                          [](QList<Mention>, QList<Connection>) {});
        transport_.answers["plugin:notification|is_permission_granted"] = {true, c.hostAnswer, {}};
        transport_.answers["plugin:notification|request_permission"] = {true, c.requestAnswer, {}};
        const std::size_t requestsBefore =
            transport_.count("plugin:notification|request_permission");
        const std::size_t notifyBefore = notifyCommands();

        sourceReturns({{++n, "2024-03-05T10:00"}});
        poll();
        EXPECT_EQ(transport_.count("plugin:notification|request_permission") - requestsBefore,
                  c.requests);
        EXPECT_EQ(notifyCommands() - notifyBefore, c.notifications);
    }
    EXPECT_TRUE(pollFailures().empty());
}

// ---- failures

TEST_F(AttentionSchedulerTest, FailureBeforeShowingLeavesTheSlotDueForTheNextPoll) {
    transport_.answers["plugin:notification|is_permission_granted"] = {true, false, {}};
    transport_.answers["plugin:notification|request_permission"] = {false, {}, "the prompt broke"};
    makeFacade();
    scheduler_ = std::make_unique<AttentionScheduler>(registry_, *facade_,
                                                      [](QList<Mention>, QList<Connection>) {});
    setPreference("digestCadence", "twice_daily");
    setPreference("lastDigestSentAt", yesterday16);
    sourceReturns({{1, "2024-03-05T08:00"}});

    standAt("2024-03-05T09:03");
    poll();
    ASSERT_EQ(pollFailures().size(), 1u);
    EXPECT_EQ(pollFailures().front().error, "the prompt broke");
    EXPECT_EQ(preferences().lastDigestSentAt, yesterday16);

    transport_.answers["plugin:notification|request_permission"] = {true, "granted", {}};
    standAt("2024-03-05T09:08");
    poll();
    expectNotifications(1);
    EXPECT_EQ(preferences().lastDigestSentAt, today09);
    EXPECT_EQ(pollFailures().size(), 1u);
}

TEST_F(AttentionSchedulerTest, UnknownCadenceFailsAfterTheSyncAndTheReload) {
    setPreference("digestCadence", "hourly");
    const Item a{1, "2024-03-05T08:00"};
    sourceReturns({a});
    standAt("2024-03-05T09:03");
    poll();

    EXPECT_EQ(stored(a).status, MentionStatus::New);
    EXPECT_EQ(reloads_, 1);
    ASSERT_EQ(shownMentions_.size(), 1);
    EXPECT_EQ(shownMentions_.front().id, idOf(a));
    ASSERT_EQ(shownConnections_.size(), 1);
    EXPECT_EQ(shownConnections_.front().connectedAs, "Fake Workspace");

    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_.front().text, "Background poll failed:");
    EXPECT_EQ(log_.front().error, "Unknown digest cadence \"hourly\"");
    expectNotifications(0);
    EXPECT_EQ(preferences().lastDigestSentAt, std::nullopt);
}

TEST_F(AttentionSchedulerTest, StoreFailureIsLoggedAndTheNextPollRunsNormally) {
    setPreference("digestCadence", "realtime");
    const Item a{1, "2024-03-05T10:00"};
    sourceReturns({a});
    transport_.answers["plugin:sql|select"] = {false, {}, "database sqlite:tideloom.db not loaded"};
    poll();
    ASSERT_EQ(pollFailures().size(), 1u);
    EXPECT_EQ(pollFailures().front().error, "database sqlite:tideloom.db not loaded");
    EXPECT_EQ(reloads_, 0);
    expectNotifications(0);

    transport_.answers.erase("plugin:sql|select");
    poll();
    EXPECT_EQ(pollFailures().size(), 1u);
    EXPECT_EQ(reloads_, 1);
    expectNotifications(1);
}

// ---- the timer

TEST_F(AttentionSchedulerTest, TimerRunsEveryFiveMinutesBetweenStartAndStop) {
    auto *timer = scheduler_->findChild<QTimer *>("backgroundPollTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(scheduler_->isRunning());

    scheduler_->start();
    EXPECT_TRUE(scheduler_->isRunning());
    EXPECT_EQ(timer->interval(), 300000);
    EXPECT_FALSE(timer->isSingleShot());
    // No poll at start: the first comes one period later.
    EXPECT_GT(timer->remainingTime(), 290000);

    scheduler_->stop();
    EXPECT_FALSE(scheduler_->isRunning());
    scheduler_->start();
    EXPECT_TRUE(scheduler_->isRunning());
}

TEST_F(AttentionSchedulerTest, ATickWhileAPollRunsIsSkippedAndLoggedOnce) {
    setPreference("digestCadence", "realtime");
    sourceReturns({{1, "2024-03-05T10:00"}});
    QSignalSpy finished(scheduler_.get(), &AttentionScheduler::pollFinished);
    scheduler_->start();
    auto *timer = scheduler_->findChild<QTimer *>("backgroundPollTimer");
    ASSERT_NE(timer, nullptr);
    const auto skips = [this] {
        return std::count_if(log_.begin(), log_.end(), [](const LogEntry &entry) {
            return entry.text == QLatin1String("Background poll skipped:");
        });
    };

    // Three ticks while the first poll waits on its sync: the later two are skipped, and the
    // overlap is logged once.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 3; }));
    EXPECT_EQ(reloads_, 1);
    EXPECT_EQ(skips(), 1);
    EXPECT_EQ(log_.back().error, "the previous poll is still running");

    // Once it has ended the next tick polls again, and a new overlap is a new log line.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 5; }));
    EXPECT_EQ(reloads_, 2);
    EXPECT_EQ(skips(), 2);
    EXPECT_TRUE(pollFailures().empty());
}

TEST_F(AttentionSchedulerTest, APollAgainstAServerThatNeverAnswersEndsAndTheNextOneRuns) {
    // A host whose relay gives up on a silent server after one second.
    host_.start(host::HostOptions{.httpTimeouts = {.connect = std::chrono::seconds(1),
                                                   .stall = std::chrono::seconds(1)}});
    transport_.setInner(&host_->bridge());
    resetSharedDatabase();
    db_ = await(getDatabase());
    setPreference("digestCadence", "realtime");
    const Item a{1, "2024-03-05T10:00"};
    sourceReturns({a});
    // Shared with the fake's threads, which may look at it after this test has ended.
    auto answering = std::make_shared<std::atomic<bool>>(false);
    slack_.setHold(
        fakes::FakeSlack::kSearch, [answering] { return answering->load(); },
        std::chrono::minutes(5));

    auto stalled = scheduler_->backgroundPoll();
    ASSERT_TRUE(
        test::waitUntil([&] { return !slack_.requests(fakes::FakeSlack::kSearch).empty(); }));

    // While the sync waits on the silent server the database answers, and a poll that comes
    // due is skipped instead of stacking up behind it.
    EXPECT_TRUE(await(listMentions(db_)).isEmpty());
    await(scheduler_->backgroundPoll());
    EXPECT_EQ(reloads_, 0);

    await(std::move(stalled));
    EXPECT_EQ(reloads_, 1);
    const auto failed = std::find_if(log_.begin(), log_.end(), [](const LogEntry &entry) {
        return entry.text == QLatin1String("Sync failed for connector \"slack\":");
    });
    ASSERT_NE(failed, log_.end());
    const std::string error = failed->error.toStdString();
    EXPECT_EQ(
        error.rfind("error sending request for url (" + slack_.base() + "/api/search.messages?", 0),
        0u)
        << error;
    EXPECT_TRUE(error.ends_with("): operation timed out")) << error;
    EXPECT_TRUE(pollFailures().empty());

    // The server answers again: the next poll syncs and notifies as usual.
    *answering = true;
    poll();
    EXPECT_EQ(reloads_, 2);
    EXPECT_EQ(stored(a).status, MentionStatus::New);
    expectNotifications(1);
}

TEST_F(AttentionSchedulerTest, APollOutlivingItsSchedulerNoLongerReloadsTheLists) {
    setPreference("digestCadence", "realtime");
    sourceReturns({{1, "2024-03-05T10:00"}});
    auto inFlight = scheduler_->backgroundPoll();
    scheduler_.reset();
    await(std::move(inFlight));
    EXPECT_EQ(reloads_, 0);
    EXPECT_TRUE(pollFailures().empty());
    EXPECT_EQ(await(listMentions(db_)).size(), 1);
}

} // namespace
