#include "src/db/migrations.h"
#include "src/db/sqlcomponent.h"
#include "src/shell/dispatcher.h"
#include "tests/ui/connectors/connectorfixture.h"
#include "ui/connectors/oauth/oauthencoding.h"
#include "ui/connectors/ratelimit.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/slack/slackconnector.h"
#include "ui/connectors/syncrunner.h"
#include "ui/store/store.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>

using namespace tideloom;
using namespace tideloom::ui;
using fakes::FakeBrowser;
using fakes::FakeSlack;
using fakes::Fault;

namespace {

const std::string kSeededToken = "xoxp-seeded-token";

class SlackConnectorTest : public test::ConnectorFixture {
  protected:
    void SetUp() override {
        ConnectorFixture::SetUp();
        connector_ = std::make_shared<SlackConnector>(settings_);
        registry_.registerConnector(connector_);
    }

    // A signed-in user whose token the fake accepts, as a connect() would have left it.
    void seedToken() {
        slack_.acceptToken(kSeededToken);
        setSecret("tideloom-slack", R"({"accessToken":")" + kSeededToken +
                                        R"(","userId":"U0SELF","teamId":"T0FAKE"})");
    }

    QList<Mention> syncAndList(std::source_location where = std::source_location::current()) {
        return test::syncAndList(registry_, database(), where);
    }
    std::optional<Mention> stored(const QString &id) {
        return test::storedMention(database(), id);
    }

    Mention mentionWithUrl(QString url, std::optional<QString> threadId) {
        Mention m;
        m.id = QStringLiteral("slack-1712345678.123456");
        m.connectorId = QStringLiteral("slack");
        m.url = std::move(url);
        m.threadId = std::move(threadId);
        return m;
    }

    std::shared_ptr<SlackConnector> connector_;
    ConnectorRegistry registry_;
};

// ---- sign-in -------------------------------------------------------------------------------

TEST_F(SlackConnectorTest, ConnectSignsInThroughTheBrowserAndStoresTheTokenRecord) {
    const ConnectResult result = test::await(connector_->connect());
    EXPECT_EQ(result, (ConnectResult{"slack", "Fake Workspace"}));

    // The record, in the keychain, with its fields in order.
    EXPECT_EQ(secret("tideloom-slack"),
              R"({"accessToken":"xoxp-fake-user-1","userId":"U0SELF","teamId":"T0FAKE"})");

    // The sign-in page: the base address's authorize path with the parameters in order.
    const auto opened = browser_.openedUrls();
    ASSERT_EQ(opened.size(), 1u);
    const QUrl authorize(QString::fromStdString(opened[0]));
    EXPECT_EQ(authorize.toString(QUrl::RemoveQuery).toStdString(),
              slack_.base() + "/oauth/v2/authorize");
    const QList<QPair<QString, QString>> params =
        QUrlQuery(authorize).queryItems(QUrl::FullyDecoded);
    QStringList keys;
    for (const auto &p : params)
        keys.append(p.first);
    EXPECT_EQ(keys, (QStringList{"client_id", "user_scope", "redirect_uri", "code_challenge",
                                 "code_challenge_method", "state"}));
    const QUrlQuery query(authorize);
    EXPECT_EQ(query.queryItemValue("client_id"), "12345678901234.56789012345678");
    EXPECT_EQ(query.queryItemValue("user_scope", QUrl::FullyDecoded),
              "search:read,channels:history,groups:history,im:history,mpim:history,users:read,chat:"
              "write");
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
              "http://127.0.0.1:17652/callback");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    // Form encoding on the wire: reserved characters percent-encoded.
    EXPECT_NE(authorize.query(QUrl::FullyEncoded)
                  .indexOf("redirect_uri=http%3A%2F%2F127.0.0.1%3A17652%2Fcallback"),
              -1);
    EXPECT_NE(authorize.query(QUrl::FullyEncoded)
                  .indexOf("user_scope=search%3Aread%2Cchannels%3Ahistory"),
              -1);

    // The exchange: the UI layer's own POST, form fields in order, the verifier of the challenge.
    const auto exchanges = slack_.requests(FakeSlack::kOAuthAccess);
    ASSERT_EQ(exchanges.size(), 1u);
    const auto &exchange = exchanges[0];
    EXPECT_EQ(exchange.method, "POST");
    EXPECT_EQ(exchange.contentType, "application/x-www-form-urlencoded");
    const std::string verifier = exchange.form.at("code_verifier");
    EXPECT_EQ(exchange.body, "client_id=12345678901234.56789012345678"
                             "&redirect_uri=http%3A%2F%2F127.0.0.1%3A17652%2Fcallback"
                             "&code=fake-authorization-code&code_verifier=" +
                                 verifier);
    EXPECT_EQ(base64UrlEncode(QCryptographicHash::hash(QByteArray::fromStdString(verifier),
                                                       QCryptographicHash::Sha256)),
              query.queryItemValue("code_challenge"));
    EXPECT_FALSE(exchange.authorization.has_value());

    // The browser reached the listener and was shown its page.
    const auto visits = browser_.visits();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].status, 200);
}

TEST_F(SlackConnectorTest, TheAccountLabelFallsBackFromWorkspaceToUserId) {
    struct Case {
        const char *what;
        std::optional<fakes::Json> team;
        const char *connectedAs;
        const char *record;
    };
    const Case cases[] = {
        {"named workspace", fakes::Json{{"id", "T1"}, {"name", "Acme"}}, "Acme",
         R"({"accessToken":"xoxp-fake-user-1","userId":"U0SELF","teamId":"T1"})"},
        {"workspace without name", fakes::Json{{"id", "T2"}}, "U0SELF",
         R"({"accessToken":"xoxp-fake-user-2","userId":"U0SELF","teamId":"T2"})"},
        {"no workspace", std::nullopt, "U0SELF",
         R"({"accessToken":"xoxp-fake-user-3","userId":"U0SELF"})"},
    };
    for (const auto &c : cases) {
        slack_.setTeam(c.team);
        const ConnectResult result = test::await(connector_->connect());
        EXPECT_EQ(result.connectedAs, c.connectedAs) << c.what;
        EXPECT_EQ(secret("tideloom-slack"), c.record) << c.what;
    }

    // Neither a workspace name nor a user id: "Slack".
    slack_.setOAuthAnswer(
        fakes::Json{{"ok", true}, {"authed_user", {{"access_token", "xoxp-bare"}}}});
    EXPECT_EQ(test::await(connector_->connect()).connectedAs, "Slack");
    EXPECT_EQ(secret("tideloom-slack"), R"({"accessToken":"xoxp-bare"})");
}

TEST_F(SlackConnectorTest, AFailedSignInStoresNothing) {
    struct Case {
        const char *what;
        FakeBrowser::Redirect redirect;
        std::optional<fakes::Json> answer;
        std::optional<Fault> fault;
        std::string error; // empty: any text
    };
    const Case cases[] = {
        {"consent refused",
         FakeBrowser::Redirect::WithoutCode,
         {},
         {},
         "Slack did not return an authorization code"},
        {"state differs",
         FakeBrowser::Redirect::WrongState,
         {},
         {},
         "OAuth state mismatch — possible CSRF, aborting"},
        {"error answer",
         FakeBrowser::Redirect::WithCode,
         fakes::Json{{"ok", false}, {"error", "invalid_code"}},
         {},
         "invalid_code"},
        {"not ok, no error",
         FakeBrowser::Redirect::WithCode,
         fakes::Json{{"ok", false}},
         {},
         "Slack OAuth exchange failed"},
        {"ok but empty token",
         FakeBrowser::Redirect::WithCode,
         fakes::Json{{"ok", true}, {"authed_user", {{"id", "U1"}, {"access_token", ""}}}},
         {},
         "Slack OAuth exchange failed"},
        {"ok without user token",
         FakeBrowser::Redirect::WithCode,
         fakes::Json{{"ok", true}, {"access_token", "xoxb-bot-only"}},
         {},
         "Slack OAuth exchange failed"},
        {"HTML page", FakeBrowser::Redirect::WithCode, {}, Fault::htmlPage(), ""},
        {"empty error answer", FakeBrowser::Redirect::WithCode, {}, Fault::emptyBody(503), ""},
    };
    const std::string previous = R"({"accessToken":"xoxp-previous","userId":"U0SELF"})";
    setSecret("tideloom-slack", previous);
    for (const auto &c : cases) {
        browser_.setRedirect(c.redirect);
        slack_.setOAuthAnswer(c.answer);
        slack_.setFault(FakeSlack::kOAuthAccess, c.fault);
        const std::string error = failureOf(connector_->connect());
        if (c.error.empty())
            EXPECT_FALSE(error.empty()) << c.what;
        else
            EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(secret("tideloom-slack"), previous) << c.what;
    }
    // The code was never exchanged when the redirect itself was wrong.
    EXPECT_EQ(slack_.requests(FakeSlack::kOAuthAccess).size(), std::size(cases) - 2);
}

TEST_F(SlackConnectorTest, ATokenExchangeThatNeverAnswersTimesOut) {
    settings_.networkTimeouts = {std::chrono::seconds(1), std::chrono::seconds(1)};
    const auto connector = std::make_shared<SlackConnector>(settings_);
    // Shared with the fake's threads, which may look at it after this test has ended.
    auto answering = std::make_shared<std::atomic<bool>>(false);
    slack_.setHold(
        FakeSlack::kOAuthAccess, [answering] { return answering->load(); },
        std::chrono::minutes(5));
    const std::string previous = R"({"accessToken":"xoxp-previous","userId":"U0SELF"})";
    setSecret("tideloom-slack", previous);

    EXPECT_EQ(failureOf(connector->connect()), "error sending request for url (" + slack_.base() +
                                                   "/api/oauth.v2.access): operation timed out");
    EXPECT_EQ(slack_.requests(FakeSlack::kOAuthAccess).size(), 1u);
    EXPECT_EQ(secret("tideloom-slack"), previous);
    *answering = true;
}

TEST_F(SlackConnectorTest, ASignInPageTheOpenerRefusesFailsWithItsText) {
    // A host whose opener admits no address of this Slack.
    host_.start(host::HostOptions{std::vector<std::string>{microsoft_.base()}});
    host_->opener().setLauncher(browser_.launcher());
    setCommandTransport(&host_->bridge());

    const std::string error = failureOf(connector_->connect());
    EXPECT_EQ(error.rfind("Not allowed to open url " + slack_.base() + "/oauth/v2/authorize?", 0),
              0u)
        << error;
    EXPECT_TRUE(browser_.openedUrls().empty());
    EXPECT_TRUE(secret("tideloom-slack").is_null());
    // The listener still waits for a redirect; end it as a stray tab would.
    EXPECT_EQ(FakeBrowser::poke(connector_->description().loopbackPort), 200);
}

TEST_F(SlackConnectorTest, DisconnectDeletesTheRecordAndSucceedsWithoutOne) {
    seedToken();
    test::await(connector_->disconnect());
    EXPECT_TRUE(secret("tideloom-slack").is_null());
    EXPECT_NO_THROW(test::await(connector_->disconnect()));
}

// ---- fetch and sync ------------------------------------------------------------------------

TEST_F(SlackConnectorTest, SyncStoresTheMentionsWithNamesResolved) {
    seedToken();
    slack_.addUser(FakeSlack::user("U0BO", "bo", "Bo Real", "Bo"));
    slack_.addUser(FakeSlack::user("U0CAROL", "carol", "Carol C", ""));
    slack_.addUser(FakeSlack::user("U0DAVE", "dave", "", ""));
    slack_.addUser(FakeSlack::user("U0NONAME", "", "", ""));
    slack_.setMatches(fakes::Json::array({
        slack_.match("1712345678.123456", "<@U0SELF> can you review? cc <@U0BO>", "C0GENERAL",
                     "general", "U0BO", "bo"),
        slack_.match("1712345700.000200", "<@U0CAROL> <@U0DAVE> <@U0NONAME> ping <@U0SELF>",
                     "C0NONAME", "", "U0CAROL", std::nullopt, "1712345600.000100"),
    }));

    // The look-ups run side by side: none is answered before all four have been asked.
    slack_.setHold(FakeSlack::kUsersInfo,
                   [this] { return slack_.requests(FakeSlack::kUsersInfo).size() >= 4; });

    const QList<Mention> mentions = syncAndList();
    ASSERT_EQ(mentions.size(), 2);
    EXPECT_EQ(slack_.holdsTimedOut(), 0);
    const Mention first = *stored("slack-C0GENERAL-1712345678.123456");
    EXPECT_EQ(first.connectorId, "slack");
    EXPECT_EQ(first.source, "slack");
    EXPECT_EQ(first.author, "bo");
    EXPECT_EQ(first.contextTitle, "#general");
    EXPECT_EQ(first.snippet, "@you can you review? cc @Bo");
    EXPECT_EQ(first.fullContext, first.snippet);
    EXPECT_EQ(first.url.toStdString(), slack_.permalink("C0GENERAL", "1712345678.123456"));
    EXPECT_EQ(first.threadId, std::nullopt);
    EXPECT_EQ(first.urgencyBucket, "today");
    EXPECT_EQ(first.status, "new");
    EXPECT_EQ(first.createdAt, "2024-04-05T19:34:38.123Z");

    const Mention second = *stored("slack-C0NONAME-1712345700.000200");
    EXPECT_EQ(second.snippet, "@Carol C @dave @U0NONAME ping @you");
    EXPECT_EQ(second.contextTitle, "C0NONAME"); // no name: the id, without "#"
    EXPECT_EQ(second.author, "U0CAROL");        // no username: the user id
    EXPECT_EQ(second.threadId, "slack-C0NONAME-1712345600.000100");
    EXPECT_TRUE(log_.empty());

    // The search: the user's own id in mention syntax, parameters in order, form-encoded.
    const auto searches = slack_.requests(FakeSlack::kSearch);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].rawQuery(), "query=%3C%40U0SELF%3E&sort=timestamp&count=100&page=1");
    EXPECT_EQ(searches[0].bearerToken(), kSeededToken);
    // One look-up per other user, none for the user themself.
    std::multiset<std::string> looked;
    for (const auto &r : slack_.requests(FakeSlack::kUsersInfo)) {
        looked.insert(r.param("user"));
        EXPECT_EQ(r.bearerToken(), kSeededToken);
    }
    EXPECT_EQ(looked, (std::multiset<std::string>{"U0BO", "U0CAROL", "U0DAVE", "U0NONAME"}));
}

TEST_F(SlackConnectorTest, AnEmptySearchStoresNothingAndLooksUpNoOne) {
    seedToken();
    EXPECT_TRUE(syncAndList().isEmpty());
    EXPECT_EQ(slack_.requests(FakeSlack::kSearch).size(), 1u);
    EXPECT_TRUE(slack_.requests(FakeSlack::kUsersInfo).empty());
    EXPECT_TRUE(log_.empty());
}

TEST_F(SlackConnectorTest, WithoutATokenNothingIsAskedAndNothingLogged) {
    EXPECT_TRUE(test::await(connector_->fetchMentions(SyncCursor{"slack", std::nullopt})).empty());
    EXPECT_TRUE(slack_.requests().empty());
    EXPECT_TRUE(log_.empty());
}

TEST_F(SlackConnectorTest, AFailedLookUpKeepsTheIdAndIsLoggedOnce) {
    seedToken();
    slack_.setUserFault("U0BROKEN", Fault::htmlPage());
    slack_.setMatches(fakes::Json::array({
        slack_.match("1712345001.000001", "<@U0BROKEN> and <@U0GONE>", "C1", "a", "U0X", "x"),
        slack_.match("1712345002.000002", "again <@U0BROKEN>", "C1", "a", "U0X", "x"),
    }));
    // U0GONE is unknown to Slack: answered not ok, which is not logged.
    syncAndList();
    EXPECT_EQ(stored("slack-C1-1712345001.000001")->snippet, "@U0BROKEN and @U0GONE");
    EXPECT_EQ(stored("slack-C1-1712345002.000002")->snippet, "again @U0BROKEN");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text, "Failed to resolve Slack user U0BROKEN:");
    EXPECT_FALSE(log_[0].error.isEmpty());
}

TEST_F(SlackConnectorTest, ARefusedSearchFailsTheSyncWithSlacksOwnCode) {
    struct Case {
        const char *what;
        bool tokenAccepted;
        std::optional<Fault> fault;
        const char *error;
    };
    const Case cases[] = {
        {"token refused", false, {}, "invalid_auth"},
        {"token revoked", true,
         Fault::errorObject({{"ok", false}, {"error", "token_revoked"}}, 200), "token_revoked"},
        {"service error", true, Fault::errorObject({{"ok", false}, {"error", "fatal_error"}}, 200),
         "fatal_error"},
        {"not ok, no error", true, Fault::errorObject({{"ok", false}}, 200),
         "Slack search answered no messages"},
        {"ok without messages", true, Fault::errorObject({{"ok", true}}, 200),
         "Slack search answered no messages"},
    };
    for (const auto &c : cases) {
        log_.clear();
        setSecret("tideloom-slack", c.tokenAccepted
                                        ? R"({"accessToken":"xoxp-ok","userId":"U0SELF"})"
                                        : R"({"accessToken":"xoxp-unknown","userId":"U0SELF"})");
        slack_.acceptToken("xoxp-ok");
        slack_.setFault(FakeSlack::kSearch, c.fault);
        EXPECT_TRUE(syncAndList().isEmpty()) << c.what;
        ASSERT_EQ(log_.size(), 1u) << c.what;
        EXPECT_EQ(log_[0].text, "Sync failed for connector \"slack\":") << c.what;
        EXPECT_EQ(log_[0].error, c.error) << c.what;
    }
}

TEST_F(SlackConnectorTest, ABrokenSearchAnswerFailsTheFetch) {
    seedToken();
    struct Case {
        const char *what;
        std::optional<Fault> fault;
        fakes::Json matches;
        const char *error; // empty: any text
    };
    const Case cases[] = {
        {"empty error answer", Fault::emptyBody(503), fakes::Json::array(),
         "Request failed with status 503 Service Unavailable"},
        {"HTML page", Fault::htmlPage(), fakes::Json::array(), ""},
        {"messages without matches",
         Fault::errorObject({{"ok", true}, {"messages", {{"total", 0}}}}, 200),
         fakes::Json::array(), ""},
        {"a match without text",
         {},
         fakes::Json::array({{{"ts", "1.0"}, {"channel", {{"id", "C1"}}}}}),
         ""},
    };
    for (const auto &c : cases) {
        log_.clear();
        slack_.setFault(FakeSlack::kSearch, c.fault);
        slack_.setMatches(c.matches);
        EXPECT_TRUE(syncAndList().isEmpty()) << c.what;
        ASSERT_EQ(log_.size(), 1u) << c.what;
        EXPECT_EQ(log_[0].text, "Sync failed for connector \"slack\":") << c.what;
        if (*c.error)
            EXPECT_EQ(log_[0].error, c.error) << c.what;
        else
            EXPECT_FALSE(log_[0].error.isEmpty()) << c.what;
    }
}

TEST_F(SlackConnectorTest, AMatchWithoutAValidTimestampEndsTheRunThere) {
    seedToken();
    slack_.setMatches(fakes::Json::array({
        slack_.match("1712345001.000001", "first", "C1", "a", "U0X", "x"),
        slack_.match("not-a-time", "second", "C1", "a", "U0X", "x"),
        slack_.match("1712345003.000003", "third", "C1", "a", "U0X", "x"),
    }));
    // The run fails whole: the match before the bad one is not stored either.
    EXPECT_TRUE(syncAndList().isEmpty());
    ASSERT_EQ(logged("Sync failed for connector \"slack\":").size(), 1u);
}

TEST_F(SlackConnectorTest, TheSameTimestampInTwoChannelsIsTwoMentions) {
    seedToken();
    slack_.setMatches(fakes::Json::array({
        slack_.match("1712345678.123456", "<@U0SELF> in general", "C0GENERAL", "general", "U0X",
                     "x"),
        slack_.match("1712345678.123456", "<@U0SELF> in design", "C0DESIGN", "design", "U0X", "x"),
    }));
    const QList<Mention> mentions = syncAndList();
    ASSERT_EQ(mentions.size(), 2);
    EXPECT_EQ(stored("slack-C0GENERAL-1712345678.123456")->snippet, "@you in general");
    EXPECT_EQ(stored("slack-C0DESIGN-1712345678.123456")->snippet, "@you in design");
}

TEST_F(SlackConnectorTest, StoredTextIsReadable) {
    seedToken();
    slack_.addUser(FakeSlack::user("U0BO", "bo", "Bo Real", "Bo"));
    const std::string text =
        "<@U0SELF|me> &amp; <@U0BO|bobby>: is " + FakeSlack::escaped("a<b && c>d") +
        " in <#C0DESIGN|design> or <#C0GENERAL>? <!here> <!subteam^S0TEAM|@web> "
        "<https://docs.test/x?a=1&amp;b=2|the notes> <mailto:ops@acme.test|ops> <@U0GONE|dana>";
    slack_.setMatches(fakes::Json::array({
        slack_.match("1712345001.000001", text, "C0GENERAL", "general", "U0BO", "bo"),
    }));
    syncAndList();
    const Mention m = *stored("slack-C0GENERAL-1712345001.000001");
    EXPECT_EQ(m.snippet, "@you & @Bo: is a<b && c>d in #design or #general? @here @web the notes "
                         "ops @dana");
    EXPECT_EQ(m.fullContext, m.snippet);
}

TEST_F(SlackConnectorTest, AReplyTakesItsThreadFromThePermalinkAndJoinsItsFirstMessage) {
    seedToken();
    slack_.setMatches(fakes::Json::array({
        // Replies as search answers them: the thread only in the permalink.
        slack_.match("1712345900.000300", "<@U0SELF> second reply", "C0DESIGN", "design", "U0X",
                     "x", "1712345000.000100", false),
        slack_.match("1712345800.000200", "<@U0SELF> first reply", "C0DESIGN", "design", "U0X", "x",
                     "1712345000.000100", false),
        slack_.match("1712345000.000100", "<@U0SELF> the question", "C0DESIGN", "design", "U0X",
                     "x"),
        // The same timestamp elsewhere is another message, in no thread.
        slack_.match("1712345000.000100", "<@U0SELF> unrelated", "C0OTHER", "other", "U0X", "x"),
    }));
    ASSERT_EQ(syncAndList().size(), 4);
    const QString thread = "slack-C0DESIGN-1712345000.000100";
    EXPECT_EQ(stored("slack-C0DESIGN-1712345900.000300")->threadId, thread);
    EXPECT_EQ(stored("slack-C0DESIGN-1712345800.000200")->threadId, thread);
    EXPECT_EQ(stored("slack-C0DESIGN-1712345000.000100")->threadId, thread);
    EXPECT_EQ(stored("slack-C0OTHER-1712345000.000100")->threadId, std::nullopt);

    // The reply to a reply lands in the thread.
    test::await(connector_->sendReply(*stored("slack-C0DESIGN-1712345800.000200"), "ok"));
    const auto posts = slack_.requests(FakeSlack::kPostMessage);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].json.value("thread_ts", ""), "1712345000.000100");
    EXPECT_EQ(posts[0].json.value("channel", ""), "C0DESIGN");
}

// `count` matches numbered from the newest, each in one channel.
fakes::Json numberedMatches(const FakeSlack &slack, int count) {
    fakes::Json matches = fakes::Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string ts = std::to_string(1712349999 - i) + ".000100";
        matches.push_back(
            slack.match(ts, "<@U0SELF> #" + std::to_string(i), "C0GENERAL", "general", "U0X", "x"));
    }
    return matches;
}

TEST_F(SlackConnectorTest, SearchFollowsItsPagesUpToFive) {
    seedToken();
    struct Case {
        const char *what;
        int matches;
        FakeSlack::PageObjects objects;
        std::size_t pagesAsked;
        std::size_t items;
    };
    const Case cases[] = {
        {"one short page", 7, FakeSlack::PageObjects::Both, 1, 7},
        {"exactly one full page", 100, FakeSlack::PageObjects::Both, 1, 100},
        {"three pages", 230, FakeSlack::PageObjects::Both, 3, 230},
        {"paging only", 230, FakeSlack::PageObjects::PagingOnly, 3, 230},
        {"pagination only", 230, FakeSlack::PageObjects::PaginationOnly, 3, 230},
        {"no page description: one page", 230, FakeSlack::PageObjects::Neither, 1, 100},
        {"more than five pages", 650, FakeSlack::PageObjects::Both, 5, 500},
    };
    for (const auto &c : cases) {
        slack_.clearRequests();
        slack_.setMatches(numberedMatches(slack_, c.matches));
        slack_.setPageObjects(c.objects);
        const auto items = test::await(connector_->fetchMentions(SyncCursor{"slack", {}}));
        EXPECT_EQ(items.size(), c.items) << c.what;
        const auto searches = slack_.requests(FakeSlack::kSearch);
        ASSERT_EQ(searches.size(), c.pagesAsked) << c.what;
        for (std::size_t i = 0; i < searches.size(); ++i) {
            EXPECT_EQ(searches[i].param("count"), "100") << c.what;
            EXPECT_EQ(searches[i].param("page"), std::to_string(i + 1)) << c.what;
        }
        // Newest first, across the pages.
        if (!items.empty())
            EXPECT_EQ(items.back().payload.value("ts", ""),
                      std::to_string(1712349999 - static_cast<int>(c.items) + 1) + ".000100")
                << c.what;
    }
    EXPECT_TRUE(log_.empty());
}

TEST_F(SlackConnectorTest, AMessageThatMovesToTheNextPageIsStoredOnce) {
    seedToken();
    // Two new messages arrived between the pages: page 2 starts with what page 1 ended with.
    fakes::Json matches = numberedMatches(slack_, 150);
    matches.insert(matches.begin() + 100, matches[98]);
    matches.insert(matches.begin() + 101, matches[99]);
    slack_.setMatches(matches);
    EXPECT_EQ(syncAndList().size(), 150);
    EXPECT_EQ(slack_.requests(FakeSlack::kSearch).size(), 2u);
}

TEST_F(SlackConnectorTest, ALaterPageThatIsRefusedKeepsTheEarlierOnes) {
    seedToken();
    slack_.setMatches(numberedMatches(slack_, 230));
    slack_.setSearchPageAnswer(2, fakes::Json{{"ok", false}, {"error", "internal_error"}});
    const QList<Mention> mentions = syncAndList();
    EXPECT_EQ(mentions.size(), 100);
    EXPECT_EQ(slack_.requests(FakeSlack::kSearch).size(), 2u);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text, "Slack search.messages failed:");
    EXPECT_EQ(log_[0].error, "internal_error");
}

TEST_F(SlackConnectorTest, ASearchOverItsRateLimitFailsTheFetchWithTheWaitSlackAsked) {
    seedToken();
    FixedClock clock(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC), QTimeZone::utc());
    setClock(&clock);
    slack_.setMatches(numberedMatches(slack_, 230));
    struct Case {
        const char *what;
        FakeSlack::RateLimit limit;
        std::chrono::seconds wait;
    };
    const Case cases[] = {
        {"HTTP 429 on the first page", {0, "30", 429}, std::chrono::seconds(30)},
        {"HTTP 429 on a later page", {2, "7", 429}, std::chrono::seconds(7)},
        {"refused with status 200", {0, "12", 200}, std::chrono::seconds(12)},
        {"no Retry-After", {0, std::nullopt, 429}, std::chrono::seconds(60)},
        {"Retry-After as a date",
         {0, "Sat, 01 Jun 2024 09:02:00 GMT", 429},
         std::chrono::seconds(120)},
    };
    for (const auto &c : cases) {
        slack_.setRateLimit(FakeSlack::kSearch, c.limit);
        try {
            test::await(connector_->fetchMentions(SyncCursor{"slack", {}}));
            ADD_FAILURE() << c.what << ": the fetch succeeded";
        } catch (const RateLimitedError &e) {
            EXPECT_EQ(e.retryAfter(), c.wait) << c.what;
            EXPECT_EQ(std::string(e.what()), "Slack asked to wait " +
                                                 std::to_string(c.wait.count()) +
                                                 " s before the next request")
                << c.what;
        }
    }
    // Refused searches are no failure of the search itself: nothing else was logged.
    EXPECT_TRUE(log_.empty());
}

TEST_F(SlackConnectorTest, ARateLimitedSlackPausesItsSyncs) {
    seedToken();
    FixedClock clock(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC), QTimeZone::utc());
    setClock(&clock);
    slack_.setMatches(numberedMatches(slack_, 3));
    slack_.setRateLimit(FakeSlack::kSearch, FakeSlack::RateLimit{0, "120", 429});
    EXPECT_TRUE(syncAndList().isEmpty());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text, "Sync paused for connector \"slack\" until 09:02:");

    // Until then Slack is not asked again.
    slack_.setRateLimit(FakeSlack::kSearch, std::nullopt);
    slack_.clearRequests();
    clock.advanceSecs(119);
    EXPECT_TRUE(syncAndList().isEmpty());
    EXPECT_TRUE(slack_.requests().empty());
    clock.advanceSecs(1);
    EXPECT_EQ(syncAndList().size(), 3);
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(SlackConnectorTest, UsersOverTheLookUpLimitStayUnnamedUntilTheNextSync) {
    seedToken();
    for (const char *id : {"U01", "U02", "U03"})
        slack_.addUser(FakeSlack::user(id, std::string("name-") + id, "", ""));
    slack_.setMatches(fakes::Json::array({
        slack_.match("1712345001.000001", "<@U01> <@U02> <@U03>", "C1", "a", "U01", "x"),
    }));
    slack_.setRateLimit(FakeSlack::kUsersInfo, FakeSlack::RateLimit{1, "30", 429});
    syncAndList();
    const QString snippet = stored("slack-C1-1712345001.000001")->snippet;
    // One of the three got through; which one depends on the order they arrived in.
    EXPECT_EQ(snippet.count(QStringLiteral("@name-")), 1) << snippet.toStdString();
    EXPECT_EQ(slack_.requests(FakeSlack::kUsersInfo).size(), 3u);

    slack_.setRateLimit(FakeSlack::kUsersInfo, std::nullopt);
    slack_.clearRequests();
    syncAndList();
    EXPECT_EQ(stored("slack-C1-1712345001.000001")->snippet, "@name-U01 @name-U02 @name-U03");
    EXPECT_EQ(slack_.requests(FakeSlack::kUsersInfo).size(), 2u); // the one found is remembered
}

TEST_F(SlackConnectorTest, EachUserIsLookedUpOncePerSyncAndRememberedForAnHour) {
    seedToken();
    FixedClock clock(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC), QTimeZone::utc());
    setClock(&clock);
    for (const char *id : {"U01", "U02", "U03", "U04", "U05"})
        slack_.addUser(FakeSlack::user(id, id, "", ""));
    slack_.setUserFault("U0BROKEN", Fault::htmlPage());
    // 130 matches over two pages, each naming two of five users; one name cannot be found.
    fakes::Json matches = fakes::Json::array();
    for (int i = 0; i < 130; ++i) {
        const std::string a = "U0" + std::to_string(i % 5 + 1);
        const std::string b = "U0" + std::to_string((i + 1) % 5 + 1);
        matches.push_back(slack_.match(std::to_string(1712349999 - i) + ".000100",
                                       "<@" + a + "> <@" + b + "> <@U0BROKEN> <@U0SELF>",
                                       "C0GENERAL", "general", a, std::nullopt));
    }
    slack_.setMatches(matches);

    auto lookedUp = [this] {
        std::multiset<std::string> ids;
        for (const auto &r : slack_.requests(FakeSlack::kUsersInfo))
            ids.insert(r.param("user"));
        slack_.clearRequests();
        return ids;
    };
    const std::multiset<std::string> everyone{"U01", "U02", "U03", "U04", "U05", "U0BROKEN"};

    ASSERT_EQ(syncAndList().size(), 130);
    EXPECT_EQ(lookedUp(), everyone);
    EXPECT_EQ(stored("slack-C0GENERAL-1712349999.000100")->snippet, "@U01 @U02 @U0BROKEN @you");

    // Within the hour only the name that was never found is asked again.
    clock.advanceSecs(3599);
    syncAndList();
    EXPECT_EQ(lookedUp(), std::multiset<std::string>{"U0BROKEN"});
    EXPECT_EQ(stored("slack-C0GENERAL-1712349999.000100")->snippet, "@U01 @U02 @U0BROKEN @you");

    // After it, every name is asked again, once.
    clock.advanceSecs(1);
    slack_.addUser(FakeSlack::user("U01", "renamed", "", ""));
    syncAndList();
    EXPECT_EQ(lookedUp(), everyone);
    EXPECT_EQ(stored("slack-C0GENERAL-1712349999.000100")->snippet, "@renamed @U02 @U0BROKEN @you");

    // A new account starts without the names of the last one.
    test::await(connector_->disconnect());
    seedToken();
    syncAndList();
    EXPECT_EQ(lookedUp(), everyone);
}

TEST_F(SlackConnectorTest, RowsStoredBeforeTheUpgradeKeepTheirStatusAndGainNoTwin) {
    // A database written by a build that keyed Slack rows by timestamp alone.
    const std::string generalTs = "1712345678.123456";
    const std::string designTs = "1712345700.000200";
    {
        db::SqlComponent older(host_.dir());
        auto firstTwo = db::tideloomMigrations();
        firstTwo.resize(2);
        older.addMigrations(kDatabaseId, firstTwo);
        shell::Dispatcher dispatcher;
        dispatcher.addCommands(older.commands());
        ASSERT_TRUE(test::call(dispatcher, "plugin:sql|load", {{"db", kDatabaseId}}).ok);
        auto insert = [&](const std::string &ts, const std::string &url,
                          const shell::Json &threadId, const std::string &status) {
            const auto reply = test::call(
                dispatcher, "plugin:sql|execute",
                {{"db", kDatabaseId},
                 {"query", "INSERT INTO mentions VALUES (?, 'slack', 'slack', 'x', '#old', "
                           "'old text', 'old text', ?, NULL, 'today', NULL, ?, NULL, ?, "
                           "'2024-04-05T19:34:38.123Z', '2024-04-05T19:40:00.000Z')"},
                 {"values", {"slack-" + ts, url, threadId, status}}});
            ASSERT_TRUE(reply.ok) << reply.error;
        };
        insert(generalTs, slack_.permalink("C0GENERAL", generalTs), nullptr, "done");
        insert(designTs, slack_.permalink("C0DESIGN", designTs, "1712345000.000100"),
               "1712345000.000100", "done");
        insert("1712345800.000300", "https://acme.slack.test/team/U0BO", nullptr, "done");
        ASSERT_TRUE(test::call(dispatcher, "plugin:sql|close", shell::Json::object()).ok);
    }

    seedToken();
    slack_.setMatches(fakes::Json::array({
        slack_.match(generalTs, "<@U0SELF> again", "C0GENERAL", "general", "U0X", "x"),
        slack_.match(designTs, "<@U0SELF> in the thread", "C0DESIGN", "design", "U0X", "x",
                     "1712345000.000100", false),
        // Another channel's message with the same timestamp as the first.
        slack_.match(generalTs, "<@U0SELF> elsewhere", "C0OTHER", "other", "U0X", "x"),
    }));
    const QList<Mention> mentions = syncAndList();
    QStringList ids;
    for (const Mention &m : mentions)
        ids.append(m.id);
    ids.sort();
    EXPECT_EQ(
        ids, (QStringList{"slack-1712345800.000300", "slack-C0DESIGN-1712345700.000200",
                          "slack-C0GENERAL-1712345678.123456", "slack-C0OTHER-1712345678.123456"}));

    const Mention general = *stored("slack-C0GENERAL-1712345678.123456");
    EXPECT_EQ(general.status, "done");
    EXPECT_EQ(general.snippet, "@you again");
    const Mention design = *stored("slack-C0DESIGN-1712345700.000200");
    EXPECT_EQ(design.status, "done");
    EXPECT_EQ(design.threadId, "slack-C0DESIGN-1712345000.000100");
    EXPECT_EQ(stored("slack-C0OTHER-1712345678.123456")->status, "new");
    // Unreadable permalink: left as it was.
    EXPECT_EQ(stored("slack-1712345800.000300")->status, "done");
    EXPECT_TRUE(log_.empty());
}

// ---- replies -------------------------------------------------------------------------------

TEST_F(SlackConnectorTest, AReplyGoesIntoTheThread) {
    seedToken();
    const QString url = QString::fromStdString(slack_.permalink("C0GENERAL", "1712345678.123456"));
    const QString replyUrl = QString::fromStdString(
        slack_.permalink("C0GENERAL", "1712345678.123456", "1712345000.000100"));
    struct Case {
        const char *what;
        QString url;
        std::optional<QString> threadId;
        const char *threadTs;
    };
    const Case cases[] = {
        {"the mention's thread", url, QStringLiteral("slack-C0GENERAL-1712345000.000100"),
         "1712345000.000100"},
        {"a thread key of the older form", url, QStringLiteral("1712345000.000100"),
         "1712345000.000100"},
        {"the thread its permalink names", replyUrl, std::nullopt, "1712345000.000100"},
        {"a new thread under the message itself", url, std::nullopt, "1712345678.123456"},
    };
    for (const auto &c : cases) {
        slack_.clearRequests();
        test::await(connector_->sendReply(mentionWithUrl(c.url, c.threadId), "On it — thanks!"));
        const auto posts = slack_.requests(FakeSlack::kPostMessage);
        ASSERT_EQ(posts.size(), 1u) << c.what;
        EXPECT_EQ(posts[0].bearerToken(), kSeededToken) << c.what;
        EXPECT_EQ(posts[0].contentType, "application/json") << c.what;
        EXPECT_EQ(posts[0].json, (fakes::Json{{"channel", "C0GENERAL"},
                                              {"text", "On it — thanks!"},
                                              {"thread_ts", c.threadTs}}))
            << c.what;
    }
}

TEST_F(SlackConnectorTest, AReplyIsShownInSlackExactlyAsTyped) {
    seedToken();
    const QString url = QString::fromStdString(slack_.permalink("C0GENERAL", "1712345678.123456"));
    const QString typed = "Use <b> & not &amp; — if a<b>c, ping <@U0BO> <!here>";
    test::await(connector_->sendReply(mentionWithUrl(url, std::nullopt), typed));
    EXPECT_EQ(slack_.postedTexts(), std::vector<std::string>{typed.toStdString()});
    const auto posts = slack_.requests(FakeSlack::kPostMessage);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].json.value("text", ""),
              "Use &lt;b&gt; &amp; not &amp;amp; — if a&lt;b&gt;c, ping &lt;@U0BO&gt; "
              "&lt;!here&gt;");
}

TEST_F(SlackConnectorTest, AReplyThatCannotBeSentFailsWithItsText) {
    const QString url = QString::fromStdString(slack_.permalink("C0GENERAL", "1712345678.123456"));
    EXPECT_EQ(failureOf(connector_->sendReply(mentionWithUrl(url, std::nullopt), "hi")),
              "Slack is not connected");

    seedToken();
    EXPECT_EQ(failureOf(connector_->sendReply(
                  mentionWithUrl("https://acme.slack.test/team/U0BO", std::nullopt), "hi")),
              "Could not tell which Slack channel to reply in");
    EXPECT_TRUE(slack_.requests(FakeSlack::kPostMessage).empty());

    slack_.setFault(FakeSlack::kPostMessage,
                    Fault::errorObject({{"ok", false}, {"error", "not_in_channel"}}, 200));
    EXPECT_EQ(failureOf(connector_->sendReply(mentionWithUrl(url, std::nullopt), "hi")),
              "not_in_channel");
    slack_.setFault(FakeSlack::kPostMessage, Fault::errorObject({{"ok", false}}, 200));
    EXPECT_EQ(failureOf(connector_->sendReply(mentionWithUrl(url, std::nullopt), "hi")),
              "Failed to send Slack reply");
    slack_.setFault(FakeSlack::kPostMessage, Fault::emptyBody(502));
    EXPECT_EQ(failureOf(connector_->sendReply(mentionWithUrl(url, std::nullopt), "hi")),
              "Request failed with status 502 Bad Gateway");
    slack_.setFault(FakeSlack::kPostMessage, std::nullopt);
    slack_.setRateLimit(FakeSlack::kPostMessage, FakeSlack::RateLimit{0, "3", 429});
    EXPECT_EQ(failureOf(connector_->sendReply(mentionWithUrl(url, std::nullopt), "hi")),
              "Slack asked to wait 3 s before the next request");
}

} // namespace
