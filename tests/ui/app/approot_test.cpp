/*
 * Exercises the root of the UI against a fake transport and fake connectors: startup, view
 * changes, the mention panel, undo, replies and lists handed in from outside. Plain tests of the
 * sidebar's sources and user label come first; after them a fixture builds a fresh AppRoot for
 * each test, which typically seeds rows, starts the root and waits for startup before acting.
 * Transport rules hold or fail chosen SQL requests, so that states between two steps can be seen.
 * Much of the work ends later on the event loop, so tests await the returned task or poll with
 * waitUntil before checking results.
 */
#include "tests/ui/app/uifixture.h"
#include "ui/app/approot.h"
#include "ui/app/sidebar.h"
#include "ui/theme/tokens.h"
#include "ui/views/mentionpanel.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tideloom::ui;
using namespace tideloom::test;

namespace {

// Counts the root's calls to start and stop the poll.
class RecordingPoll : public BackgroundPoll {
  public:
    // The vector belongs to the fixture, so the calls can still be read after the root, which owns
    // the poll, has destroyed it.
    explicit RecordingPoll(std::vector<std::string> *calls) : calls_(calls) {}
    void start() override { calls_->push_back("start"); }
    void stop() override { calls_->push_back("stop"); }

  private:
    std::vector<std::string> *calls_;
};

TEST(ConnectedSources, ConnectedRowsNamedByTheirConnector) {
    ConnectorRegistry registry;
    registry.registerConnector(std::make_shared<FakeConnector>("slack", "Slack"));
    registry.registerConnector(std::make_shared<FakeConnector>("jira", "Jira & Confluence", false));
    // Five rows give four sources: the disconnected outlook row is dropped, the order is kept, and
    // the two slack rows stay separate entries. The github row falls back on its connector id for
    // a name.
    const QList<Connection> rows = {
        {"jira", "jira", "acme", "connected", "t"},
        {"outlook", "outlook", "me", "disconnected", "t"},
        {"github", "github", "me", "connected", "t"}, // no connector under that id
        {"slack", "slack", "Acme", "error", "t"},
        {"slack", "slack", "Acme", "connected", "t"},
    };
    // A source whose sign-in was refused stays listed.
    const QList<ConnectedSource> expected = {{"jira", "Jira & Confluence"},
                                             {"github", "github"},
                                             {"slack", "Slack", "error"},
                                             {"slack", "Slack"}};
    EXPECT_EQ(connectedSources(rows, registry), expected);
    EXPECT_TRUE(connectedSources({}, registry).isEmpty());

    ConnectedSourcesModel model;
    // Attached before setSources so that it checks the model's signals and indexes through that
    // change; in Fatal mode a violation ends the program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSources(expected);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(0), ConnectedSourcesModel::NameRole).toString(),
              QStringLiteral("Jira & Confluence"));
    EXPECT_EQ(model.data(model.index(0), ConnectedSourcesModel::DotColorRole).value<QColor>(),
              QColor::fromRgba(tokens::jira));
    EXPECT_EQ(model.data(model.index(1), ConnectedSourcesModel::DotColorRole).value<QColor>(),
              QColor::fromRgba(tokens::inkMuted));
}

TEST(ConnectedSources, EachSourceIsMarkedByHowItsSyncsStand) {
    // Stands three minutes after slack's success at 10:27, which is where the tip's 3m comes from.
    FixedClock clock(QDateTime(QDate(2024, 6, 1), QTime(10, 30), QTimeZone::utc()),
                     QTimeZone::utc());
    setClock(&clock);
    auto health = std::make_shared<SyncHealth>();
    ConnectedSourcesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSources(
        {{"slack", "Slack"}, {"outlook", "Outlook"}, {"jira", "Jira & Confluence", "error"}});
    model.setHealth(health);
    // Changes are recorded only from here, so the signals of setSources and setHealth stay out of
    // the count.
    QList<int> changedRows;
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex &from, const QModelIndex &) { changedRows.append(from.row()); });

    health->succeeded("slack", "2024-06-01T10:27:00.000Z");
    health->started("outlook");
    health->started("outlook");
    health->failed("outlook", "2024-06-01T10:29:00.000Z",
                   {SyncProblem::ServiceTrouble, "Request failed with status 500", std::nullopt});
    // One signal for each health event: slack's success on row 0, then outlook's two starts and
    // one failure on row 1.
    EXPECT_EQ(changedRows, (QList<int>{0, 1, 1, 1}));

    struct Case {
        int row;
        const char *mark;
        const char *tip;
    };
    const Case cases[] = {
        {0, "fine", "Synced 3m ago"},
        // One of two overlapping runs is still going.
        {1, "syncing", "Syncing…"},
        // Its connection says the sign-in was refused, before any sync of this run.
        {2, "failing", "Jira & Confluence needs you to sign in again"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(model.data(model.index(c.row), ConnectedSourcesModel::MarkRole).toString(),
                  c.mark);
        EXPECT_EQ(model.data(model.index(c.row), ConnectedSourcesModel::MarkTipRole).toString(),
                  QString::fromUtf8(c.tip));
    }
    // Outlook started twice and has failed once; this second failure ends the last open run, so
    // the mark goes from syncing to failing and the tip names the problem.
    health->failed("outlook", "2024-06-01T10:29:00.000Z",
                   {SyncProblem::ServiceTrouble, "Request failed with status 500", std::nullopt});
    EXPECT_EQ(model.data(model.index(1), ConnectedSourcesModel::MarkRole).toString(), "failing");
    EXPECT_EQ(model.data(model.index(1), ConnectedSourcesModel::MarkTipRole).toString(),
              "Outlook is having trouble: Request failed with status 500");
    // The clock is a local that setClock was given by address, so the pointer must be taken back
    // before it goes out of scope.
    setClock(nullptr);
}

TEST(SidebarUser, InitialsAndLabel) {
    struct Case {
        std::optional<QString> name;
        const char *initials, *label;
    };
    // An empty optional and a null string both count as no name. One word gives its first two
    // letters, river to RI; several give the first letters of the first two, with extra spaces
    // skipped, so night shift crew is NS. The label keeps the spaces as typed.
    const std::vector<Case> cases = {
        {std::nullopt, "?", "You"},
        {QString(), "?", "You"},
        {QStringLiteral("river"), "RI", "river"},
        {QStringLiteral("  night  shift crew "), "NS", "  night  shift crew "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sidebarInitials(c.name).toStdString(), c.initials);
        EXPECT_EQ(sidebarUserLabel(c.name).toStdString(), c.label);
    }
}

class AppRootTest : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        root_ = std::make_unique<AppRoot>(registry_, QList<SettingsController::Source>{});
        auto poll = std::make_unique<RecordingPoll>(&pollCalls_);
        root_->setBackgroundPoll(std::move(poll));
    }
    void TearDown() override {
        // The root goes first, before the base takes its own parts down. It also has to go before
        // pollCalls_, which is declared after root_ and so would be destroyed ahead of it, leaving
        // the poll a dangling pointer.
        root_.reset();
        UiFixture::TearDown();
    }

    void startAndSettle() {
        root_->start();
        // The wait covers both the load and the first sync, so a test that goes on from here finds
        // fetchCalls at 1.
        await(root_->startupFinished());
    }
    // Reads the list the root holds in memory, which lags the stored status until a reload; an id
    // that isn't listed gives a null string.
    QString listedStatus(const QString &id) const {
        for (const Mention &m : root_->mentions()) {
            if (m.id == id)
                return m.status;
        }
        return {};
    }
    QStringList listedIds() const {
        QStringList ids;
        for (const Mention &m : root_->mentions())
            ids << m.id;
        return ids;
    }

    std::unique_ptr<AppRoot> root_;
    std::vector<std::string> pollCalls_;
};

TEST_F(AppRootTest, FirstStartLoadsThenSyncsAndStartsThePoll) {
    seed({makeMention("stored", "2024-06-01T09:00:00.000Z")});
    slack_->items = {makeMention("fetched", "2024-06-01T10:00:00.000Z")};
    // Stops startup at its preferences query, so that the loading state lasts long enough to be
    // checked. The defaults stand meanwhile: no name, hence the question mark and You.
    transport_->hold("plugin:sql|select", "FROM preferences");

    root_->start();
    EXPECT_TRUE(root_->loading());
    EXPECT_FALSE(root_->showOnboarding()); // the main layout shows while loading
    EXPECT_TRUE(root_->showLoadingText());
    EXPECT_EQ(root_->userInitials(), QStringLiteral("?"));
    EXPECT_EQ(root_->userLabel(), QStringLiteral("You"));
    EXPECT_EQ(pollCalls_, std::vector<std::string>{"start"});
    root_->start(); // shown again: nothing new starts
    EXPECT_EQ(pollCalls_.size(), 1u);

    ASSERT_TRUE(waitUntil([&] { return transport_->heldCount() == 1; }));
    transport_->releaseHeld();
    await(root_->startupFinished());
    EXPECT_FALSE(root_->loading());
    EXPECT_TRUE(root_->showOnboarding()); // no name stored
    EXPECT_EQ(slack_->fetchCalls, 1);
    EXPECT_EQ(listedIds(), (QStringList{"fetched", "stored"}));

    root_->teardown();
    EXPECT_EQ(pollCalls_, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(AppRootTest, AStoredEmptyNameCountsAsNoName) {
    // Saved before start, which reads the preferences, so this empty string comes from the
    // database and isn't the default of a missing row.
    await(savePreference(database(), QStringLiteral("userName"), QStringLiteral("")));
    startAndSettle();
    EXPECT_TRUE(root_->showOnboarding());
    EXPECT_EQ(root_->userLabel(), QStringLiteral("You"));
}

TEST_F(AppRootTest, AStoredNameOpensTheMainLayout) {
    await(savePreference(database(), QStringLiteral("userName"), QStringLiteral("Mara Quinn")));
    startAndSettle();
    EXPECT_FALSE(root_->showOnboarding());
    EXPECT_TRUE(root_->showTriage());
    EXPECT_EQ(root_->userInitials(), QStringLiteral("MQ"));
    EXPECT_EQ(root_->triageModel()->heading(), QStringLiteral("Good morning, Mara Quinn"));
}

TEST_F(AppRootTest, StartupFailuresAreLoggedAndTheLoadingFlagClears) {
    // Limited to queries on preferences, so the sync's other queries still succeed and the two
    // failures stay apart in the log.
    transport_->failWith("plugin:sql|select", "no such table: preferences", "FROM preferences");
    slack_->fetchFailure = failure("Slack is down");
    startAndSettle();
    EXPECT_FALSE(root_->loading());
    EXPECT_TRUE(root_->showOnboarding()); // the defaults remain: no name
    const auto entries = logged(QStringLiteral("Failed to load local data on startup:"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].error, QStringLiteral("no such table: preferences"));
    // One connector's failure is the sync runner's to log; the others go on.
    EXPECT_EQ(logged(QStringLiteral("Sync failed for connector \"slack\":")).size(), 1u);
    EXPECT_EQ(outlook_->fetchCalls, 1);

    // When the database itself cannot be loaded, the first sync fails as well.
    log_.clear();
    // Drops the database handle the first root opened; otherwise no new load would be sent and the
    // rule below would never apply.
    resetSharedDatabase();
    transport_->failWith("plugin:sql|load", "unable to open database file");
    AppRoot second(registry_, {});
    second.start();
    await(second.startupFinished());
    EXPECT_FALSE(second.loading());
    EXPECT_EQ(logged(QStringLiteral("Failed to load local data on startup:")).size(), 1u);
}

TEST_F(AppRootTest, ATornDownRootNoLongerClearsLoadingOrReloads) {
    transport_->hold("plugin:sql|select", "FROM preferences");
    root_->start();
    ASSERT_TRUE(waitUntil([&] { return transport_->heldCount() == 1; }));
    // Torn down while the load is held, so everything startup does afterwards runs on a root that
    // has already been stopped.
    root_->teardown();
    // Gives the sync a row to store; without it the empty list below would prove nothing about the
    // skipped reload.
    slack_->items = {makeMention("fetched", "2024-06-01T10:00:00.000Z")};
    transport_->releaseHeld();
    await(root_->startupFinished());
    EXPECT_TRUE(root_->loading());
    EXPECT_EQ(slack_->fetchCalls, 1);         // the first sync still runs
    EXPECT_TRUE(root_->mentions().isEmpty()); // but nothing is reloaded after it
    EXPECT_EQ(pollCalls_, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(AppRootTest, SavingTheNameOpensTheGateOrShowsTheFailure) {
    startAndSettle();
    ASSERT_TRUE(root_->showOnboarding());

    transport_->failWith("plugin:sql|execute", "database is locked", "preferences");
    await(root_->saveName(QStringLiteral("Mara")));
    EXPECT_TRUE(root_->showOnboarding());
    EXPECT_EQ(root_->nameError(), QStringLiteral("database is locked"));
    EXPECT_EQ(root_->onboardingForm()->error(), QStringLiteral("database is locked"));
    EXPECT_FALSE(root_->nameSaving());
    ASSERT_EQ(logged(QStringLiteral("Failed to save your name:")).size(), 1u);

    // Removes the failing rule, which would refuse this second save as well.
    transport_->clearRules();
    transport_->hold("plugin:sql|execute", "preferences");
    // The task runs up to its first suspension when it's created, so the busy flags can be checked
    // before anyone awaits it. It's kept in a variable because the held write keeps it unfinished
    // until releaseHeld.
    auto saving = root_->saveName(QStringLiteral("Mara"));
    EXPECT_TRUE(root_->nameSaving());
    EXPECT_TRUE(root_->onboardingForm()->busy());
    EXPECT_EQ(root_->nameError(), QString()); // cleared when the new save starts
    ASSERT_TRUE(waitUntil([&] { return transport_->heldCount() == 1; }));
    transport_->releaseHeld();
    await(std::move(saving));
    EXPECT_FALSE(root_->showOnboarding());
    EXPECT_EQ(root_->userLabel(), QStringLiteral("Mara"));
    EXPECT_EQ(storedPreference(QStringLiteral("userName")), QStringLiteral("Mara"));
    EXPECT_EQ(root_->triageModel()->countLine(), QStringLiteral("0 things are waiting for you."));
}

TEST_F(AppRootTest, SelectingAViewReloadsAndTriageAlsoSyncs) {
    startAndSettle();
    ASSERT_EQ(slack_->fetchCalls, 1);
    // Stored behind the root's back after startup, so it can reach the list only through a reload.
    seed({makeMention("new-row", "2024-06-01T09:00:00.000Z")});

    // No mention has this id, yet it becomes the selection, which lets the next checks show that
    // changing the view clears it.
    root_->selectMention(QStringLiteral("anything"));
    root_->selectView(QStringLiteral("map"));
    EXPECT_EQ(root_->activeView(), QStringLiteral("map"));
    EXPECT_EQ(root_->selectedMentionId(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return root_->mentions().size() == 1; }));
    EXPECT_EQ(slack_->fetchCalls, 1); // no sync for Map

    root_->selectView(QStringLiteral("settings"));
    EXPECT_TRUE(root_->settingsActive());
    EXPECT_EQ(slack_->fetchCalls, 1);

    slack_->items = {makeMention("synced", "2024-06-01T10:00:00.000Z")};
    root_->selectView(QStringLiteral("triage"));
    root_->selectView(QStringLiteral("triage")); // again: another sync
    // One fetch from startup plus one for each of the two Triage selections makes 3; the list then
    // holds new-row and synced.
    ASSERT_TRUE(
        waitUntil([&] { return slack_->fetchCalls == 3 && root_->mentions().size() == 2; }));
    // Lets requests still in flight finish, so none of them lands in the count taken next.
    settle();

    // The map's toggle switches without a reload or a sync.
    const std::size_t before = transport_->sent.size();
    root_->selectView(QStringLiteral("map"));
    // Its reload: the mentions, then the connections.
    ASSERT_TRUE(waitUntil([&] { return transport_->sent.size() == before + 2; }));
    // Goes to Triage as selectView does but sends nothing: the count is still before + 2 after
    // settling, and fetchCalls stays 3.
    root_->navigateToTriage();
    EXPECT_TRUE(root_->triageActive());
    settle();
    EXPECT_EQ(transport_->sent.size(), before + 2);
    EXPECT_EQ(slack_->fetchCalls, 3);

    // Unknown views are ignored; a failed Triage sync is logged.
    root_->selectView(QStringLiteral("inbox"));
    EXPECT_TRUE(root_->triageActive());
    transport_->failWith("plugin:sql|select", "disk I/O error", "FROM mentions");
    root_->selectView(QStringLiteral("triage"));
    ASSERT_TRUE(waitUntil([&] { return !logged(QStringLiteral("Sync failed:")).empty(); }));
    EXPECT_EQ(root_->mentions().size(), 2); // the lists stay as they were
}

TEST_F(AppRootTest, TheSidebarListsConnectedSourcesAfterAReload) {
    startAndSettle();
    EXPECT_FALSE(root_->hasSources());
    await(saveConnection(database(), {"slack", "slack", "Acme", "connected", "t"}));
    await(saveConnection(database(), {"outlook", "outlook", "me", "disconnected", "t"}));
    EXPECT_FALSE(root_->hasSources()); // not before the next reload
    await(root_->reloadLists());
    EXPECT_TRUE(root_->hasSources());
    EXPECT_EQ(root_->connectedSources(), (QList<ConnectedSource>{{"slack", "Slack"}}));
}

TEST_F(AppRootTest, ThePanelFollowsTheSelection) {
    seed({makeMention("a", "2024-06-01T09:00:00.000Z"),
          makeMention("b", "2024-06-01T08:00:00.000Z")});
    startAndSettle();
    EXPECT_EQ(root_->panel(), nullptr);

    root_->selectMention(QStringLiteral("a"));
    ASSERT_NE(root_->panel(), nullptr);
    EXPECT_EQ(root_->panel()->mentionId(), QStringLiteral("a"));
    root_->panel()->setDraft(QStringLiteral("typed"));

    // A reload keeps the same panel and its draft.
    MentionPanel *opened = root_->panel();
    await(root_->reloadLists());
    // Comparing addresses tells a panel that was kept from one rebuilt for the same mention.
    EXPECT_EQ(root_->panel(), opened);
    EXPECT_EQ(root_->panel()->draft(), QStringLiteral("typed"));

    // A mention that leaves the list closes the panel; the id stays set.
    await(database().execute("DELETE FROM mentions WHERE id = ?", Json::array({"a"})));
    await(root_->reloadLists());
    EXPECT_EQ(root_->panel(), nullptr);
    // The selection and the panel are separate: the panel needs its mention in the list, while the
    // id outlives the row.
    EXPECT_EQ(root_->selectedMentionId(), QStringLiteral("a"));

    // Another mention gets a fresh panel; a sidebar selection closes it.
    root_->selectMention(QStringLiteral("b"));
    ASSERT_NE(root_->panel(), nullptr);
    EXPECT_EQ(root_->panel()->draft(), QString());
    root_->selectView(QStringLiteral("triage"));
    EXPECT_EQ(root_->panel(), nullptr);

    // The panel shows over Triage and the Map, never over Settings.
    root_->selectView(QStringLiteral("map"));
    root_->selectMention(QStringLiteral("b"));
    ASSERT_NE(root_->panel(), nullptr);
    EXPECT_EQ(root_->panel()->mentionId(), QStringLiteral("b"));
    root_->selectView(QStringLiteral("settings"));
    root_->selectMention(QStringLiteral("b"));
    EXPECT_EQ(root_->panel(), nullptr);
    // Works with no panel open as well: it drops the selection made over Settings.
    root_->closePanel();
    EXPECT_EQ(root_->selectedMentionId(), std::nullopt);
}

// A click on a notification: the one about a mention opens its panel over Triage, from any
// view; a digest opens Triage with no panel.
TEST_F(AppRootTest, ANotificationClickOpensItsMentionOrTriage) {
    seed({makeMention("a", "2024-06-01T09:00:00.000Z"),
          makeMention("b", "2024-06-01T08:00:00.000Z")});
    startAndSettle();
    // Starts from Settings, where no panel shows, so the click has to change the view before the
    // panel can appear.
    root_->selectView(QStringLiteral("settings"));

    root_->openFromNotification(QStringLiteral("mention:b"));
    EXPECT_TRUE(root_->triageActive());
    ASSERT_NE(root_->panel(), nullptr);
    EXPECT_EQ(root_->panel()->mentionId(), QStringLiteral("b"));

    root_->selectView(QStringLiteral("map"));
    root_->openFromNotification(QStringLiteral("digest"));
    EXPECT_TRUE(root_->triageActive());
    EXPECT_EQ(root_->panel(), nullptr);
    EXPECT_EQ(root_->selectedMentionId(), std::nullopt);
}

// Handling a mention announces it, so its notification can be withdrawn.
TEST_F(AppRootTest, HandlingAMentionAnnouncesIt) {
    seed({makeMention("a", "2024-06-01T09:00:00.000Z")});
    startAndSettle();
    // The spy must be connected before dismiss, since it records only what is emitted afterwards.
    QSignalSpy handled(root_.get(), &AppRoot::mentionHandled);
    root_->selectMention(QStringLiteral("a"));
    ASSERT_NE(root_->panel(), nullptr);
    root_->panel()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return handled.count() == 1; }));
    EXPECT_EQ(handled.at(0).at(0).toString(), QStringLiteral("a"));
}

TEST_F(AppRootTest, SnoozeAndDismissStoreTheStatusAndCloseThePanel) {
    seed({makeMention("a", "2024-06-01T09:00:00.000Z"),
          makeMention("b", "2024-06-01T08:00:00.000Z")});
    startAndSettle();
    struct Case {
        const char *id;
        void (MentionPanel::*action)();
        const char *status;
    };
    for (const Case &c :
         {Case{"a", &MentionPanel::snooze, "snoozed"}, Case{"b", &MentionPanel::dismiss, "done"}}) {
        root_->selectMention(QString::fromLatin1(c.id));
        ASSERT_NE(root_->panel(), nullptr);
        (root_->panel()->*c.action)();
        ASSERT_TRUE(waitUntil([&] { return root_->panel() == nullptr; }));
        // Looked up without a wait of its own: once the panel is closed, the status must already
        // be stored.
        EXPECT_EQ(storedStatus(QString::fromLatin1(c.id)), QString::fromLatin1(c.status));
        EXPECT_EQ(root_->selectedMentionId(), std::nullopt);
    }
    // The triage model follows through a later reload, so this is polled; snoozed and done
    // mentions both stop counting as waiting.
    ASSERT_TRUE(waitUntil([&] { return root_->triageModel()->waitingCount() == 0; }));
    EXPECT_TRUE(root_->triageModel()->empty());

    // A failed status change reports nothing and the panel stays open.
    seed({makeMention("c", "2024-06-01T07:00:00.000Z")});
    await(root_->reloadLists());
    root_->selectMention(QStringLiteral("c"));
    // Refuses just the status update, so reads still work and the stored value can be checked
    // below.
    transport_->failWith("plugin:sql|execute", "database is locked", "UPDATE mentions");
    root_->panel()->dismiss();
    // Nothing has been logged up to here, which makes the first entry the sign that dismiss has
    // failed.
    ASSERT_TRUE(waitUntil([&] { return !log_.empty(); }));
    EXPECT_NE(root_->panel(), nullptr);
    EXPECT_FALSE(root_->panel()->showError());
    EXPECT_EQ(storedStatus(QStringLiteral("c")), QStringLiteral("new"));
}

TEST_F(AppRootTest, UndoPutsBackTheStatusAndTheTypedReply) {
    // The two mentions start in different states, draft_ready with a prepared reply and new
    // without one, so an undo that always went back to new would be caught.
    Mention drafted = makeMention("a", "2024-06-01T09:00:00.000Z");
    drafted.status = MentionStatus::DraftReady;
    drafted.draftReply = QStringLiteral("Prepared");
    seed({drafted, makeMention("b", "2024-06-01T08:00:00.000Z")});
    startAndSettle();
    EXPECT_FALSE(root_->undo()) << "nothing to undo yet";

    struct Case {
        const char *id;
        void (MentionPanel::*action)();
        const char *status;
        const char *label;
        const char *previous;
    };
    for (const Case &c : {Case{"a", &MentionPanel::dismiss, "done", "Dismissed", "draft_ready"},
                          Case{"b", &MentionPanel::snooze, "snoozed", "Snoozed", "new"}}) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        root_->selectMention(id);
        ASSERT_NE(root_->panel(), nullptr);
        root_->panel()->setDraft(QStringLiteral("Typed for ") + id);
        (root_->panel()->*c.action)();
        // The offer is up as soon as the action is called, before the test has waited for the
        // change to be stored.
        EXPECT_EQ(root_->undoText(), QString::fromLatin1(c.label));
        // Waits for the database and then for the root's list, so that the undo starts from a
        // finished change and the later waits can't pass on the old status.
        ASSERT_TRUE(waitUntil([&] { return storedStatus(id) == QLatin1String(c.status); }));
        ASSERT_TRUE(waitUntil([&] { return listedStatus(id) == QLatin1String(c.status); }));

        EXPECT_TRUE(root_->undo());
        // The step is used up at once: the label clears and a second undo answers false, with no
        // wait for the first to be stored.
        EXPECT_EQ(root_->undoText(), QString()) << "one undo per step";
        EXPECT_FALSE(root_->undo());
        ASSERT_TRUE(waitUntil([&] { return storedStatus(id) == QLatin1String(c.previous); }));
        ASSERT_TRUE(waitUntil([&] { return listedStatus(id) == QLatin1String(c.previous); }));
        EXPECT_EQ(root_->currentMentionId(), id);
        // Opened again, the panel holds what was typed, not the prepared reply.
        root_->selectMention(id);
        ASSERT_NE(root_->panel(), nullptr);
        EXPECT_EQ(root_->panel()->draft(), QStringLiteral("Typed for ") + id);
        root_->closePanel();
        root_->selectMention(id);
        ASSERT_NE(root_->panel(), nullptr);
        // The typed text was handed over at the first opening, so the second shows what the
        // mention itself holds: Prepared for a, nothing for b.
        EXPECT_EQ(root_->panel()->draft(), id == QLatin1String("a") ? QStringLiteral("Prepared")
                                                                    : QString())
            << "the kept reply is given back once";
        root_->closePanel();
    }
}

TEST_F(AppRootTest, TheUndoOfferLapses) {
    seed({makeMention("a", "2024-06-01T09:00:00.000Z")});
    startAndSettle();
    root_->selectMention(QStringLiteral("a"));
    ASSERT_NE(root_->panel(), nullptr);
    QElapsedTimer shown;
    // Started before dismiss, so the measured time includes the whole window and can't come out
    // shorter because the clock was late.
    shown.start();
    root_->panel()->dismiss();
    EXPECT_EQ(root_->undoText(), QStringLiteral("Dismissed"));
    // Three windows leave room for a slow machine, while an offer that never lapses still fails.
    ASSERT_TRUE(waitUntil([&] { return root_->undoText().isEmpty(); },
                          std::chrono::milliseconds(AppRoot::kUndoWindow) * 3));
    EXPECT_GE(shown.elapsed(), AppRoot::kUndoWindow.count() - 1);
    EXPECT_FALSE(root_->undo());
    EXPECT_EQ(storedStatus(QStringLiteral("a")), QStringLiteral("done"));
}

TEST_F(AppRootTest, SendingRepliesThroughTheConnectorThenMarksDone) {
    Mention slackMention = makeMention("slack-1", "2024-06-01T09:00:00.000Z");
    Mention jiraMention = makeMention("jira-1", "2024-06-01T08:00:00.000Z");
    jiraMention.connectorId = jiraMention.source = QStringLiteral("jira");
    // Its connector id matches nothing in the registry, so there is nobody to send a reply
    // through.
    Mention orphan = makeMention("github-1", "2024-06-01T07:00:00.000Z");
    orphan.connectorId = orphan.source = QStringLiteral("github");
    seed({slackMention, jiraMention, orphan});
    startAndSettle();

    root_->selectMention(QStringLiteral("slack-1"));
    // Goes straight to the root with a given text; the panel, open on the same mention, is closed
    // by the time the reply is sent and the status stored.
    await(root_->sendReply(slackMention, QStringLiteral("On it")));
    ASSERT_EQ(slack_->replies.size(), 1u);
    EXPECT_EQ(slack_->replies[0],
              std::make_pair(QStringLiteral("slack-1"), QStringLiteral("On it")));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-1")), QStringLiteral("done"));
    EXPECT_EQ(root_->panel(), nullptr);

    // No sendReply (Jira & Confluence) or no connector at all: only marked done.
    await(root_->sendReply(jiraMention, QStringLiteral("ignored")));
    await(root_->sendReply(orphan, QStringLiteral("ignored")));
    EXPECT_TRUE(jira_->replies.empty());
    EXPECT_EQ(storedStatus(QStringLiteral("jira-1")), QStringLiteral("done"));
    EXPECT_EQ(storedStatus(QStringLiteral("github-1")), QStringLiteral("done"));
}

TEST_F(AppRootTest, AFailedSendShowsInThePanelAndChangesNothing) {
    seed({makeMention("slack-1", "2024-06-01T09:00:00.000Z")});
    startAndSettle();
    root_->selectMention(QStringLiteral("slack-1"));
    // Kept to compare later: a failed send must leave this very panel open, which also keeps the
    // pointer valid for the second try.
    MentionPanel *panel = root_->panel();
    ASSERT_NE(panel, nullptr);

    slack_->sendFailure = failure("Slack is not connected");
    await(panel->sendReply());
    EXPECT_EQ(panel->error(), QStringLiteral("Slack is not connected"));
    EXPECT_EQ(root_->panel(), panel);
    EXPECT_EQ(storedStatus(QStringLiteral("slack-1")), QStringLiteral("new"));

    // The reply went out but the status could not be stored: that failure shows too.
    slack_->sendFailure = nullptr;
    // The reply gets through this time and only the status update is refused, so the error comes
    // from the last step.
    transport_->failWith("plugin:sql|execute", "database is locked", "UPDATE mentions");
    await(panel->sendReply());
    EXPECT_EQ(panel->error(), QStringLiteral("database is locked"));
    // The fake records refused sends too: one from the first try, one from the second.
    EXPECT_EQ(slack_->replies.size(), 2u);
}

TEST_F(AppRootTest, ThePollCanReplaceTheLists) {
    startAndSettle();
    // Selected before any mention with this id is listed, so the panel can open only when
    // replaceLists brings the row.
    root_->selectMention(QStringLiteral("p1"));
    root_->replaceLists({makeMention("p1", "2024-06-01T10:00:00.000Z")},
                        {{"slack", "slack", "Acme", "connected", "t"}});
    EXPECT_EQ(listedIds(), QStringList{"p1"});
    EXPECT_TRUE(root_->hasSources());
    EXPECT_NE(root_->panel(), nullptr); // the selection is left alone
}

} // namespace
