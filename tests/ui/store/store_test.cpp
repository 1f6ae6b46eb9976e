#include "src/host/host.h"
#include "src/host/hostbridge.h"
#include "tests/support/testsupport.h"
#include "ui/bridge/clock.h"
#include "ui/store/rowmapping.h"
#include "ui/store/store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>

using namespace tideloom::ui;
using tideloom::test::await;

namespace {

// Passes every command on to the host and keeps a copy of what was sent.
class RecordingTransport : public CommandTransport {
  public:
    explicit RecordingTransport(CommandTransport &inner) : inner_(inner) {}
    void invoke(const std::string &name, const Json &args, Done done) override {
        sent.push_back({name, args});
        inner_.invoke(name, args, std::move(done));
    }
    std::size_t count(const std::string &name) const {
        return static_cast<std::size_t>(std::count_if(
            sent.begin(), sent.end(), [&](const auto &call) { return call.first == name; }));
    }

    std::vector<std::pair<std::string, Json>> sent;

  private:
    CommandTransport &inner_;
};

template <typename T> std::string failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const CommandError &error) {
        return error.what();
    }
    return "no failure";
}

Mention sample(const QString &id,
               const QString &createdAt = QStringLiteral("2024-05-01T09:00:00.000Z")) {
    Mention m;
    m.id = id;
    m.connectorId = QStringLiteral("slack");
    m.source = QStringLiteral("slack");
    m.author = QStringLiteral("Ann Lee");
    m.contextTitle = QStringLiteral("#general");
    m.snippet = QStringLiteral("Can you look at this?");
    m.fullContext = m.snippet;
    m.url = QStringLiteral("https://example.invalid/archives/C1/p1");
    m.urgencyBucket = UrgencyBucket::Today;
    m.threadId = QStringLiteral("1714550400.000100");
    m.status = MentionStatus::New;
    m.createdAt = createdAt;
    m.updatedAt = QStringLiteral("2024-05-01T09:05:00.000Z");
    return m;
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetSharedDatabase();
        setCommandTransport(&recorder_);
        setClock(&clock_);
    }
    void TearDown() override {
        setClock(nullptr);
        resetSharedDatabase();
        setCommandTransport(nullptr);
    }

    DatabaseHandle db() { return await(getDatabase()); }

    Json selectRows(const std::string &query) { return await(db().select(query)); }

    QTemporaryDir dir_{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                       QStringLiteral("/store-XXXXXX")};
    std::unique_ptr<tideloom::host::Host> host_ =
        std::make_unique<tideloom::host::Host>(dir_.filePath(QStringLiteral("data")));
    RecordingTransport recorder_{host_->bridge()};
    FixedClock clock_{QDateTime(QDate(2024, 6, 1), QTime(8, 15, 30, 125), QTimeZone::utc()),
                      QTimeZone::utc()};
};

TEST_F(StoreTest, CallersBeforeTheFirstLoadFinishesShareOneLoad) {
    auto first = getDatabase();
    auto second = getDatabase();
    EXPECT_FALSE(first.isReady());
    const DatabaseHandle a = await(std::move(first));
    const DatabaseHandle b = await(std::move(second));
    const DatabaseHandle c = await(getDatabase());
    EXPECT_EQ(a.path(), "sqlite:tideloom.db");
    EXPECT_EQ(b.path(), a.path());
    EXPECT_EQ(c.path(), a.path());
    EXPECT_EQ(recorder_.count("plugin:sql|load"), 1u);

    // A reload of the UI layer starts afresh.
    resetSharedDatabase();
    await(getDatabase());
    EXPECT_EQ(recorder_.count("plugin:sql|load"), 2u);
}

TEST_F(StoreTest, AFailedLoadIsRememberedForEveryCaller) {
    // A file where the data directory must go: the host cannot make it.
    QFile blocker(dir_.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    tideloom::host::Host broken(dir_.filePath(QStringLiteral("blocked/app")));
    RecordingTransport recorder(broken.bridge());
    setCommandTransport(&recorder);

    auto first = getDatabase();
    auto second = getDatabase();
    const std::string expected = "unable to create the application configuration directory " +
                                 dir_.filePath(QStringLiteral("blocked/app")).toStdString();
    EXPECT_EQ(failureOf(std::move(first)), expected);
    EXPECT_EQ(failureOf(std::move(second)), expected);
    EXPECT_EQ(failureOf(getDatabase()), expected);
    EXPECT_EQ(recorder.count("plugin:sql|load"), 1u);
    setCommandTransport(&recorder_);
}

TEST_F(StoreTest, EachOperationSendsItsStatementAndParametersInOrder) {
    const DatabaseHandle handle = db();
    Mention full = sample(QStringLiteral("slack-1"));
    full.dueDate = QStringLiteral("Friday");
    full.draftReply = QStringLiteral("On it");
    full.parentId = QStringLiteral("slack-0");
    const Connection connection{"slack", "slack", "Acme", "connected", "2024-06-01T08:00:00.000Z"};

    recorder_.sent.clear();
    await(upsertMention(handle, full));
    await(updateMentionStatus(handle, QStringLiteral("slack-1"), MentionStatus::Snoozed));
    await(listMentions(handle));
    await(getConnection(handle, QStringLiteral("slack")));
    await(listConnections(handle));
    await(saveConnection(handle, connection));
    await(deleteConnection(handle, QStringLiteral("slack")));
    await(loadPreferences(handle));
    await(savePreference(handle, QStringLiteral("quietHoursEnabled"), boolText(false)));

    const std::string upsert =
        "INSERT INTO mentions\n"
        "        (id, connector_id, source, author, context_title, snippet, full_context, url,\n"
        "         due_date, urgency_bucket, draft_reply, thread_id, parent_id, status, "
        "created_at, updated_at)\n"
        "       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n";
    struct Expected {
        const char *command;
        std::string query;
        Json values;
    };
    const std::vector<Expected> expected = {
        {"plugin:sql|execute",
         upsert,
         {"slack-1", "slack", "slack", "Ann Lee", "#general", "Can you look at this?",
          "Can you look at this?", "https://example.invalid/archives/C1/p1", "Friday", "today",
          "On it", "1714550400.000100", "slack-0", "new", "2024-05-01T09:00:00.000Z",
          "2024-05-01T09:05:00.000Z"}},
        {"plugin:sql|execute",
         "UPDATE mentions SET status = ?, updated_at = ? WHERE id = ?",
         {"snoozed", "2024-06-01T08:15:30.125Z", "slack-1"}},
        {"plugin:sql|select",
         "SELECT json_group_array(json_array(id, connector_id, source, author, context_title, "
         "snippet,\n         full_context, url, due_date, urgency_bucket, draft_reply, thread_id, "
         "parent_id, status,\n         created_at, updated_at)) AS rows\n  FROM (SELECT * FROM "
         "mentions ORDER BY created_at DESC)",
         Json::array()},
        {"plugin:sql|select", "SELECT * FROM connections WHERE connector_id = ?", {"slack"}},
        {"plugin:sql|select", "SELECT * FROM connections", Json::array()},
        {"plugin:sql|execute",
         "INSERT OR REPLACE INTO connections (connector_id, provider, connected_as, status, "
         "connected_at)\n     VALUES (?, ?, ?, ?, ?)",
         {"slack", "slack", "Acme", "connected", "2024-06-01T08:00:00.000Z"}},
        {"plugin:sql|execute", "DELETE FROM connections WHERE connector_id = ?", {"slack"}},
        {"plugin:sql|select", "SELECT key, value FROM preferences", Json::array()},
        {"plugin:sql|execute",
         "INSERT OR REPLACE INTO preferences (key, value) VALUES (?, ?)",
         {"quietHoursEnabled", "false"}},
    };
    ASSERT_EQ(recorder_.sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &[name, args] = recorder_.sent[i];
        EXPECT_EQ(name, expected[i].command);
        EXPECT_EQ(args["db"], "sqlite:tideloom.db");
        const std::string query = args["query"];
        if (i == 0) // the upsert goes on with what it does to a row already stored
            EXPECT_EQ(query.substr(0, expected[i].query.size()), expected[i].query);
        else
            EXPECT_EQ(query, expected[i].query);
        EXPECT_EQ(args["values"], expected[i].values);
    }
}

TEST_F(StoreTest, MentionsRoundTripWithAndWithoutOptionalFields) {
    const DatabaseHandle handle = db();
    EXPECT_TRUE(await(listMentions(handle)).isEmpty());

    Mention full = sample(QStringLiteral("slack-1"), QStringLiteral("2024-05-01T09:00:00.000Z"));
    full.dueDate = QStringLiteral("Friday");
    full.draftReply = QString(""); // present but empty
    full.parentId = QStringLiteral("slack-0");
    full.url = QString("");
    Mention bare = sample(QStringLiteral("outlook-AAMk"), QStringLiteral("2024-05-02T10:00:00Z"));
    bare.connectorId = bare.source = QStringLiteral("outlook");
    bare.threadId.reset();
    await(upsertMention(handle, full));
    await(upsertMention(handle, bare));

    const QList<Mention> listed = await(listMentions(handle));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], bare);
    EXPECT_EQ(listed[1], full);
    EXPECT_FALSE(listed[0].threadId.has_value());
    EXPECT_EQ(listed[1].draftReply, std::optional<QString>(QString("")));
    EXPECT_EQ(selectRows("SELECT typeof(draft_reply) AS d, typeof(thread_id) AS t FROM mentions "
                         "WHERE id = 'outlook-AAMk'"),
              Json::parse(R"([{"d":"null","t":"null"}])"));
}

TEST_F(StoreTest, ARereadListSharesTheRecordsThatDidNotChange) {
    const DatabaseHandle handle = db();
    await(upsertMention(handle, sample(QStringLiteral("a"), QStringLiteral("2024-05-01T09:00:00Z"))));
    await(upsertMention(handle, sample(QStringLiteral("b"), QStringLiteral("2024-05-01T08:00:00Z"))));
    const QList<Mention> first = await(listMentions(handle));
    ASSERT_EQ(first.size(), 2);

    Mention edited = first[1];
    edited.snippet = QStringLiteral("Changed at the source");
    await(upsertMention(handle, edited));
    await(upsertMention(handle, sample(QStringLiteral("c"), QStringLiteral("2024-05-01T10:00:00Z"))));
    const QList<Mention> again = await(listMentions(handle, first));

    // The same records as a fresh read, in the same order.
    EXPECT_EQ(again, await(listMentions(handle)));
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again[1].id, QStringLiteral("a"));
    EXPECT_TRUE(again[1].snippet.isSharedWith(first[0].snippet)) << "unchanged: the known record";
    EXPECT_TRUE(again[1].createdAt.isSharedWith(first[0].createdAt));
    EXPECT_EQ(again[2].snippet, QStringLiteral("Changed at the source"));
    EXPECT_FALSE(again[2].author.isSharedWith(first[1].author)) << "changed: read afresh";
}

TEST_F(StoreTest, MentionsListNewestFirstByTheTextOfTheirTime) {
    const DatabaseHandle handle = db();
    const std::vector<const char *> times = {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00Z",
                                             "2024-04-30T23:59:59.999Z", "2024-05-01T10:00:00.500Z",
                                             "2023-12-31T00:00:00.000Z"};
    for (std::size_t i = 0; i < times.size(); ++i)
        await(upsertMention(handle, sample(QStringLiteral("m-%1").arg(i), QString(times[i]))));
    std::vector<std::string> order;
    for (const auto &m : await(listMentions(handle)))
        order.push_back(m.createdAt.toStdString());
    // A time without milliseconds sorts after the same second written with them.
    EXPECT_EQ(order,
              (std::vector<std::string>{"2024-05-01T10:00:00Z", "2024-05-01T10:00:00.500Z",
                                        "2024-05-01T10:00:00.000Z", "2024-04-30T23:59:59.999Z",
                                        "2023-12-31T00:00:00.000Z"}));
}

TEST_F(StoreTest, AMentionMissingARequiredFieldIsRefusedWhole) {
    const DatabaseHandle handle = db();
    struct Case {
        const char *field;
        QString Mention::*member;
        const char *column;
    };
    const std::vector<Case> cases = {
        {"author", &Mention::author, "author"},
        {"contextTitle", &Mention::contextTitle, "context_title"},
        {"url", &Mention::url, "url"},
        {"status", &Mention::status, "status"},
        {"createdAt", &Mention::createdAt, "created_at"},
    };
    const Mention stored = sample(QStringLiteral("slack-kept"));
    await(upsertMention(handle, stored));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        for (const QString id : {QStringLiteral("slack-new"), QStringLiteral("slack-kept")}) {
            Mention m = sample(id);
            m.snippet = QStringLiteral("changed");
            m.*c.member = QString();
            EXPECT_EQ(failureOf(upsertMention(handle, m)),
                      std::string("error returned from database: (code: 1299) NOT NULL "
                                  "constraint failed: mentions.") +
                          c.column);
        }
    }
    EXPECT_EQ(await(listMentions(handle)), QList<Mention>{stored});
}

TEST_F(StoreTest, WritingTheSameIdTwiceKeepsOneRowWithTheSecondRecord) {
    const DatabaseHandle handle = db();
    Mention first = sample(QStringLiteral("slack-1"));
    first.draftReply = QStringLiteral("draft");
    await(upsertMention(handle, first));
    Mention second = sample(QStringLiteral("slack-1"), QStringLiteral("2024-05-03T00:00:00.000Z"));
    second.author = QStringLiteral("Bo");
    second.urgencyBucket = UrgencyBucket::Week;
    second.threadId.reset();
    await(upsertMention(handle, second));
    EXPECT_EQ(await(listMentions(handle)), QList<Mention>{second});
}

// A sync fetches the items again and writes them as its connector normalizes them: status
// "new", no draft, due date or parent.
Mention refetched(const QString &id) {
    Mention m = sample(id, QStringLiteral("2024-05-01T09:00:00Z"));
    m.author = QStringLiteral("Ann B. Lee");
    m.contextTitle = QStringLiteral("#renamed");
    m.snippet = m.fullContext = QStringLiteral("Can you look at this? (edited)");
    m.url = QStringLiteral("https://example.invalid/archives/C1/p2");
    m.threadId = QStringLiteral("1714550400.000200");
    m.updatedAt = QStringLiteral("2024-06-01T08:20:00.000Z");
    return m;
}

TEST_F(StoreTest, AFinishedMentionStaysDoneWhenItsSourceReturnsIt) {
    const DatabaseHandle handle = db();
    Mention done = sample(QStringLiteral("slack-done"));
    done.dueDate = QStringLiteral("Friday");
    done.draftReply = QStringLiteral("Sent this");
    done.parentId = QStringLiteral("slack-parent");
    await(upsertMention(handle, done));
    await(updateMentionStatus(handle, done.id, MentionStatus::Done));

    await(upsertMention(handle, refetched(done.id)));
    Mention expected = refetched(done.id);
    expected.status = MentionStatus::Done;
    expected.dueDate = done.dueDate;
    expected.draftReply = done.draftReply;
    expected.parentId = done.parentId;
    EXPECT_EQ(await(listMentions(handle)), QList<Mention>{expected});

    // What the source does bring replaces what was stored.
    Mention withDraft = refetched(done.id);
    withDraft.draftReply = QStringLiteral("new draft");
    withDraft.dueDate = QStringLiteral("Monday");
    await(upsertMention(handle, withDraft));
    const Mention after = await(listMentions(handle)).at(0);
    EXPECT_EQ(after.status, MentionStatus::Done);
    EXPECT_EQ(after.draftReply, std::optional<QString>(QStringLiteral("new draft")));
    EXPECT_EQ(after.dueDate, std::optional<QString>(QStringLiteral("Monday")));
    EXPECT_EQ(after.parentId, done.parentId);
}

TEST_F(StoreTest, EveryOtherStoredMentionIsReplacedWholeBySync) {
    const DatabaseHandle handle = db();
    for (const QString &status :
         {MentionStatus::Snoozed, MentionStatus::DraftReady, MentionStatus::New}) {
        SCOPED_TRACE(status.toStdString());
        const QString id = QStringLiteral("slack-") + status;
        Mention stored = sample(id);
        stored.status = status;
        stored.draftReply = QStringLiteral("draft");
        stored.dueDate = QStringLiteral("Friday");
        stored.parentId = QStringLiteral("p");
        await(upsertMention(handle, stored));

        await(upsertMention(handle, refetched(id)));
        const Json rows = await(
            handle.select("SELECT * FROM mentions WHERE id = ?", Json::array({id.toStdString()})));
        ASSERT_EQ(rows.size(), 1u);
        // Snoozed items come back as new when their source returns them.
        EXPECT_EQ(mentionFromRow(rows[0]), refetched(id));
    }
}

// A sync's batch writes each of its rows exactly as upsertMention would, in list order (a
// finished row stays done, a repeated id keeps the later record, texts keep every character),
// and a complete listing retires the connector's unlisted rows that still wait.
TEST_F(StoreTest, ASyncsBatchWritesWhatOneUpsertPerItemWould) {
    const DatabaseHandle handle = db();
    Mention done = sample(QStringLiteral("slack-done"));
    done.dueDate = QStringLiteral("Friday");
    done.draftReply = QStringLiteral("Sent this");
    done.parentId = QStringLiteral("slack-parent");
    Mention snoozed = sample(QStringLiteral("slack-snoozed"));
    snoozed.status = MentionStatus::Snoozed;
    Mention unlistedNew = sample(QStringLiteral("slack-gone"));
    Mention unlistedSnoozed = sample(QStringLiteral("slack-gone-snoozed"));
    unlistedSnoozed.status = MentionStatus::Snoozed;
    Mention otherSource = sample(QStringLiteral("outlook-1"));
    otherSource.connectorId = otherSource.source = QStringLiteral("outlook");
    const QList<Mention> stored = {done, snoozed, unlistedNew, unlistedSnoozed, otherSource};

    Mention odd = sample(QStringLiteral("slack-odd"), QStringLiteral("2024-05-02T09:00:00.000Z"));
    odd.snippet = odd.fullContext =
        QStringLiteral("quotes \" ' backslash \\ newline\n tab\t emoji \U0001F600 \u00e9 [1,{}]");
    odd.threadId.reset();
    Mention repeatedFirst = sample(QStringLiteral("slack-twice"));
    Mention repeatedLater = sample(QStringLiteral("slack-twice"));
    repeatedLater.snippet = repeatedLater.fullContext = QStringLiteral("later");
    const QList<Mention> batch = {refetched(done.id), refetched(snoozed.id), odd, repeatedFirst,
                                  repeatedLater};

    auto storedState = [&] {
        QHash<QString, Mention> rows;
        for (const Mention &m : await(listMentions(handle)))
            rows.insert(m.id, m);
        return rows;
    };
    auto prepare = [&] {
        await(handle.execute("DELETE FROM mentions"));
        for (const Mention &m : stored)
            await(upsertMention(handle, m));
        await(updateMentionStatus(handle, done.id, MentionStatus::Done));
    };

    prepare();
    for (const Mention &m : batch)
        await(upsertMention(handle, m));
    const QHash<QString, Mention> oneByOne = storedState();

    prepare();
    EXPECT_TRUE(await(storeSyncedMentions(handle, QStringLiteral("slack"), batch, false)));
    EXPECT_EQ(storedState(), oneByOne);

    // A complete listing also retires what it no longer holds, stamped now.
    prepare();
    EXPECT_TRUE(await(storeSyncedMentions(handle, QStringLiteral("slack"), batch, true)));
    QHash<QString, Mention> retired = oneByOne;
    retired[unlistedNew.id].status = MentionStatus::Done;
    retired[unlistedNew.id].updatedAt = QStringLiteral("2024-06-01T08:15:30.125Z");
    EXPECT_EQ(storedState(), retired);

    // An empty, incomplete listing has nothing to write and sends nothing; an empty complete
    // one retires everything of its source that waits.
    const std::size_t sentBefore = recorder_.sent.size();
    EXPECT_FALSE(await(storeSyncedMentions(handle, QStringLiteral("outlook"), {}, false)));
    EXPECT_EQ(recorder_.sent.size(), sentBefore);
    EXPECT_TRUE(await(storeSyncedMentions(handle, QStringLiteral("outlook"), {}, true)));
    EXPECT_EQ(storedState().value(otherSource.id).status, MentionStatus::Done);
}

TEST_F(StoreTest, StatusChangesStampTheCurrentTime) {
    const DatabaseHandle handle = db();
    await(upsertMention(handle, sample(QStringLiteral("slack-1"))));
    await(updateMentionStatus(handle, QStringLiteral("slack-1"), MentionStatus::Snoozed));
    Mention m = await(listMentions(handle)).at(0);
    EXPECT_EQ(m.status, MentionStatus::Snoozed);
    EXPECT_EQ(m.updatedAt, QStringLiteral("2024-06-01T08:15:30.125Z"));

    // An id that is not stored changes nothing and succeeds.
    await(updateMentionStatus(handle, QStringLiteral("slack-unknown"), MentionStatus::Done));
    EXPECT_EQ(await(listMentions(handle)), QList<Mention>{m});

    EXPECT_EQ(failureOf(updateMentionStatus(handle, QStringLiteral("slack-1"),
                                            QStringLiteral("archived"))),
              "error returned from database: (code: 275) CHECK constraint failed: status in "
              "('new', 'draft_ready', 'snoozed', 'done')");
    EXPECT_EQ(await(listMentions(handle)), QList<Mention>{m});
}

TEST_F(StoreTest, ConnectionsAreSavedReadAndDeleted) {
    const DatabaseHandle handle = db();
    EXPECT_EQ(await(getConnection(handle, QStringLiteral("slack"))), std::nullopt);
    EXPECT_TRUE(await(listConnections(handle)).isEmpty());

    const Connection slack{"slack", "slack", "Acme", "connected", "2024-06-01T08:00:00.000Z"};
    const Connection outlook{"outlook", "outlook", "ann@example.invalid", "connected",
                             "2024-06-01T08:01:00.000Z"};
    await(saveConnection(handle, slack));
    await(saveConnection(handle, outlook));
    EXPECT_EQ(await(getConnection(handle, QStringLiteral("slack"))), slack);
    Connection renamed = slack;
    renamed.connectedAs = QStringLiteral("Acme Corp");
    await(saveConnection(handle, renamed));
    EXPECT_EQ(await(getConnection(handle, QStringLiteral("slack"))), renamed);
    QList<Connection> all = await(listConnections(handle));
    std::sort(all.begin(), all.end(),
              [](const auto &a, const auto &b) { return a.connectorId < b.connectorId; });
    EXPECT_EQ(all, (QList<Connection>{outlook, renamed}));

    Connection bad = outlook;
    bad.status = QStringLiteral("paused");
    EXPECT_EQ(failureOf(saveConnection(handle, bad)),
              "error returned from database: (code: 275) CHECK constraint failed: status in "
              "('connected', 'disconnected', 'error')");

    // Deleting leaves the connector's mentions in place.
    await(upsertMention(handle, sample(QStringLiteral("slack-1"))));
    await(deleteConnection(handle, QStringLiteral("slack")));
    EXPECT_EQ(await(getConnection(handle, QStringLiteral("slack"))), std::nullopt);
    EXPECT_EQ(await(listConnections(handle)), QList<Connection>{outlook});
    EXPECT_EQ(await(listMentions(handle)).size(), 1);
    await(deleteConnection(handle, QStringLiteral("jira"))); // no row: still succeeds
}

TEST_F(StoreTest, PreferencesReadDefaultsUntilStored) {
    const DatabaseHandle handle = db();
    EXPECT_EQ(await(loadPreferences(handle)), DEFAULT_PREFERENCES);

    await(savePreference(handle, QStringLiteral("userName"), QString("")));
    await(savePreference(handle, QStringLiteral("digestCadence"), DigestCadence::Realtime));
    await(savePreference(handle, QStringLiteral("quietHoursEnabled"), QStringLiteral("TRUE")));
    await(savePreference(handle, QStringLiteral("quietHoursStart"), QStringLiteral("22:00")));
    await(savePreference(handle, QStringLiteral("lastDigestSentAt"),
                         QStringLiteral("2024-06-01T08:00:00.000Z")));
    Preferences expected = DEFAULT_PREFERENCES;
    expected.userName = QString("");
    expected.digestCadence = DigestCadence::Realtime;
    expected.quietHoursEnabled = false;
    expected.quietHoursStart = QStringLiteral("22:00");
    expected.lastDigestSentAt = QStringLiteral("2024-06-01T08:00:00.000Z");
    EXPECT_EQ(await(loadPreferences(handle)), expected);

    await(savePreference(handle, QStringLiteral("userName"), QStringLiteral("Ann")));
    await(savePreference(handle, QStringLiteral("quietHoursEnabled"), boolText(true)));
    const Preferences after = await(loadPreferences(handle));
    EXPECT_EQ(after.userName, std::optional<QString>(QStringLiteral("Ann")));
    EXPECT_TRUE(after.quietHoursEnabled);
    EXPECT_EQ(selectRows("SELECT count(*) AS n FROM preferences"), Json::parse(R"([{"n":5}])"));
}

TEST_F(StoreTest, HandleCommandsPassHostFailuresOnUnchanged) {
    const DatabaseHandle other = DatabaseHandle::get("sqlite:never-loaded.db");
    EXPECT_EQ(other.path(), "sqlite:never-loaded.db");
    EXPECT_EQ(failureOf(listMentions(other)), "database sqlite:never-loaded.db not loaded");
    EXPECT_EQ(failureOf(DatabaseHandle::load("mysql:x")), "invalid connection url: mysql:x");

    const DatabaseHandle handle = db();
    const ExecuteResult written =
        await(handle.execute("INSERT INTO preferences (key, value) VALUES (?, ?)", {"a", "b"}));
    EXPECT_EQ(written.rowsAffected, 1);
    EXPECT_GT(written.lastInsertId, 0);
    EXPECT_TRUE(await(DatabaseHandle::close("sqlite:tideloom.db")));
    EXPECT_EQ(failureOf(loadPreferences(handle)),
              "attempted to acquire a connection on a closed pool");
}

} // namespace
