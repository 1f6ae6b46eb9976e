/*
 * Takes JiraConnector from sign-in to disconnect against a fake Atlassian server and a fake
 * browser supplied by the shared fixture. Connecting opens the sign-in page, exchanges the
 * returned code at the relay, asks for the account's sites and writes one JSON record under
 * "tideloom-jira"; the tests read that record and the requests the fake kept. Sync tests go
 * through a registry and syncAll, and judge the outcome by the stored mentions and log_. The clock
 * stands at kNow, which makes expiry and update times exact.
 */
#include "tests/ui/connectors/connectorfixture.h"
#include "ui/connectors/jira/jiraconnector.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/syncrunner.h"
#include "ui/store/rowmapping.h"
#include "ui/store/store.h"

#include <QUrl>
#include <QUrlQuery>

using namespace tideloom;
using namespace tideloom::ui;
using fakes::FakeAtlassian;
using fakes::FakeBrowser;
using fakes::Fault;
using fakes::Json;

namespace {

// A whole second, so times written with milliseconds end in ".000Z", as updatedAt does in the last
// test.
const QDateTime kNow(QDate(2024, 4, 5), QTime(9, 30, 0, 0), Qt::UTC);

class JiraConnectorTest : public test::ConnectorFixture {
  protected:
    void SetUp() override {
        ConnectorFixture::SetUp();
        setClock(&clock_);
        connector_ = std::make_shared<JiraConnector>(settings_);
    }

    std::string inSecs(qint64 secs) const { return isoTimestamp(kNow.addSecs(secs)).toStdString(); }

    FixedClock clock_{kNow, QTimeZone::utc()};
    // Shared, because the sync tests register this same object; connecting through the pointer is
    // then seen by the registry's syncs.
    std::shared_ptr<JiraConnector> connector_;
};

TEST_F(JiraConnectorTest, ConnectExchangesTheCodeAtTheRelayAndRecordsTheFirstSite) {
    // Two sites are offered, and "cloud-1" ends up in the record because it comes first in the
    // list.
    atlassian_.setSites(Json::array({
        FakeAtlassian::site("cloud-1", "acme", "https://acme.atlassian.test"),
        FakeAtlassian::site("cloud-2", "other", "https://other.atlassian.test"),
    }));
    const ConnectResult result = test::await(connector_->connect());
    EXPECT_EQ(result, (ConnectResult{"jira", "acme"}));
    // The record is compared as text, so the order of its keys counts as well as their values.
    EXPECT_EQ(secret("tideloom-jira"),
              R"({"accessToken":"atl-access-1","refreshToken":"atl-refresh-1","expiresAt":")" +
                  inSecs(3600) + R"(","cloudId":"cloud-1","siteName":"acme"})");

    // The sign-in page: no PKCE, the parameters in order.
    const auto opened = browser_.openedUrls();
    // Stops the test here when the count is wrong, so that opened[0] is not read from an empty
    // list.
    ASSERT_EQ(opened.size(), 1u);
    const QUrl authorize(QString::fromStdString(opened[0]));
    EXPECT_EQ(authorize.toString(QUrl::RemoveQuery).toStdString(),
              atlassian_.base() + "/authorize");
    // The state differs from run to run, so it is taken from the opened page, checked for length
    // and then put back into the expected query. Its characters need no percent-encoding, which is
    // why it can be inserted as it stands.
    const QString state = QUrlQuery(authorize).queryItemValue("state");
    EXPECT_EQ(state.size(), 22);
    EXPECT_EQ(authorize.query(QUrl::FullyEncoded),
              "audience=api.atlassian.test&client_id=aBcDeFgHiJkLmNoPqRsTuVwXyZ012345"
              "&scope=offline_access+read%3Ajira-work+read%3Ajira-user"
              "+read%3Aconfluence-content.summary+read%3Aconfluence-user"
              "&redirect_uri=http%3A%2F%2Flocalhost%3A17654%2Fcallback&state=" +
                  state + "&response_type=code&prompt=consent");

    // The relay gets the code, and no client identifier or secret.
    const auto exchanges = atlassian_.requests(FakeAtlassian::kRelayToken);
    ASSERT_EQ(exchanges.size(), 1u);
    // The whole body is compared, so an additional field would break the equality.
    EXPECT_EQ(exchanges[0].json, (Json{{"grant_type", "authorization_code"},
                                       {"code", "fake-authorization-code"},
                                       {"redirect_uri", "http://localhost:17654/callback"}}));
    EXPECT_FALSE(exchanges[0].authorization.has_value());
    const auto sites = atlassian_.requests(FakeAtlassian::kResources);
    ASSERT_EQ(sites.size(), 1u);
    // The token that the relay has just handed out is the one that authorizes the site request.
    EXPECT_EQ(sites[0].bearerToken(), "atl-access-1");
}

TEST_F(JiraConnectorTest, TheSiteNameFallsBackToItsAddressThenJira) {
    struct Case {
        Json site;
        const char *name;
    };
    const Case cases[] = {
        {FakeAtlassian::site("c1", std::nullopt, "https://acme.atlassian.test"),
         "https://acme.atlassian.test"},
        {FakeAtlassian::site("c2", std::nullopt, std::nullopt), "Jira"},
    };
    for (const auto &c : cases) {
        // The second pass signs in over the record of the first, so it also shows that a new
        // sign-in replaces the earlier siteName and cloudId.
        atlassian_.setSites(Json::array({c.site}));
        EXPECT_EQ(test::await(connector_->connect()).connectedAs, c.name);
        const auto record = TokenRecord::parse(secret("tideloom-jira").get<std::string>());
        EXPECT_EQ(record["siteName"], c.name);
        EXPECT_EQ(record["cloudId"], c.site["id"]);
    }
}

TEST_F(JiraConnectorTest, AFailedSignInStoresNothing) {
    struct Case {
        const char *what;
        FakeBrowser::Redirect redirect;
        std::optional<Json> relayAnswer;
        std::optional<Fault> relayFault;
        std::optional<Json> sites;
        std::string error; // empty: any text
    };
    // The relay's error_description is preferred to its error, and a fixed text serves when it
    // sends neither: "invalid_grant" with a description reports "Invalid authorization code". A
    // site answer that is an object instead of a list is treated like an empty list.
    const Case cases[] = {
        {"consent refused",
         FakeBrowser::Redirect::WithoutCode,
         {},
         {},
         {},
         "Atlassian did not return an authorization code"},
        {"state differs",
         FakeBrowser::Redirect::WrongState,
         {},
         {},
         {},
         "OAuth state mismatch — possible CSRF, aborting"},
        {"error only",
         FakeBrowser::Redirect::WithCode,
         Json{{"error", "access_denied"}},
         {},
         {},
         "access_denied"},
        {"error with description",
         FakeBrowser::Redirect::WithCode,
         Json{{"error", "invalid_grant"}, {"error_description", "Invalid authorization code"}},
         {},
         {},
         "Invalid authorization code"},
        {"neither",
         FakeBrowser::Redirect::WithCode,
         Json::object(),
         {},
         {},
         "Jira OAuth exchange failed"},
        {"relay down",
         FakeBrowser::Redirect::WithCode,
         {},
         Fault::emptyBody(502),
         {},
         "Request failed with status 502 Bad Gateway"},
        {"no sites",
         FakeBrowser::Redirect::WithCode,
         {},
         {},
         Json::array(),
         "No accessible Jira or Confluence sites found for this account"},
        {"sites not a list",
         FakeBrowser::Redirect::WithCode,
         {},
         {},
         Json{{"id", "c1"}, {"name", "acme"}},
         "No accessible Jira or Confluence sites found for this account"},
    };
    // With an earlier record in place, the check after each case notices a deletion as well as an
    // overwrite.
    const std::string previous = R"({"accessToken":"atl-previous"})";
    setSecret("tideloom-jira", previous);
    for (const auto &c : cases) {
        browser_.setRedirect(c.redirect);
        // An unset optional goes through as it is and takes back what the previous case arranged.
        // "no sites" relies on this: it follows "relay down" and needs the relay to answer
        // normally again.
        atlassian_.setTokenAnswer(c.relayAnswer);
        atlassian_.setFault(FakeAtlassian::kRelayToken, c.relayFault);
        // A case without its own answer gets one valid site, so that the site step is not what
        // makes it fail.
        atlassian_.setSites(c.sites.value_or(Json::array({FakeAtlassian::site("c", "s", "u")})));
        const std::string error = failureOf(connector_->connect());
        if (c.error.empty())
            EXPECT_FALSE(error.empty()) << c.what;
        else
            EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(secret("tideloom-jira"), previous) << c.what;
    }
}

TEST_F(JiraConnectorTest, ConnectedOrNotASyncStoresNoItemsAndLogsNothing) {
    ConnectorRegistry registry;
    registry.registerConnector(connector_);
    const auto db = database();

    // This first sync runs before any sign-in, the second after it; both must end without an entry
    // in log_.
    test::await(syncAll(registry, db));
    test::await(connector_->connect());
    // Signing in sends requests of its own. They are dropped here so that the final check sees
    // just those of the second sync.
    atlassian_.clearRequests();
    test::await(syncAll(registry, db));

    EXPECT_TRUE(test::await(listMentions(db)).isEmpty());
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(atlassian_.requests().empty()) << "a fetch sent a request to Atlassian";
}

TEST_F(JiraConnectorTest, AStoredRecordThatIsNotJsonFailsTheFetch) {
    ConnectorRegistry registry;
    registry.registerConnector(connector_);
    setSecret("tideloom-jira", "{not json");
    // syncAll completes normally: the connector's failure becomes a log entry that names its id,
    // not an exception for the caller.
    test::await(syncAll(registry, database()));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text, "Sync failed for connector \"jira\":");
    // Some error text has to accompany the entry, but its wording is left open.
    EXPECT_FALSE(log_[0].error.isEmpty());
}

TEST_F(JiraConnectorTest, DisconnectDeletesTheRecordAndSucceedsWithoutOne) {
    setSecret("tideloom-jira", R"({"accessToken":"a"})");
    test::await(connector_->disconnect());
    EXPECT_TRUE(secret("tideloom-jira").is_null());
    // The record is already gone at this point, so a second disconnect must count as done and not
    // as an error.
    EXPECT_NO_THROW(test::await(connector_->disconnect()));
}

TEST_F(JiraConnectorTest, NormalizeMapsTheItemPayload) {
    // Called directly, with no token record in place: the mapping works from the payload and the
    // clock alone.
    const Mention m = connector_->normalize(
        RawMention{"jira", Json{{"id", "PROJ-7"},
                                {"author", "Grace"},
                                {"title", "Fix the build"},
                                {"snippet", "@you can you look?"},
                                {"url", "https://acme.atlassian.test/browse/PROJ-7"},
                                {"createdAt", "2024-04-01T10:00:00.000Z"}}});
    // The id is the connector's name, a dash and the payload's id. The snippet fills fullContext
    // too, createdAt is copied from the payload, and updatedAt is the clock's present time. Fields
    // not set here stay at their defaults.
    Mention expected;
    expected.id = "jira-PROJ-7";
    expected.connectorId = "jira";
    expected.source = "jira";
    expected.author = "Grace";
    expected.contextTitle = "Fix the build";
    expected.snippet = "@you can you look?";
    expected.fullContext = "@you can you look?";
    expected.url = "https://acme.atlassian.test/browse/PROJ-7";
    expected.urgencyBucket = "today";
    expected.status = "new";
    expected.createdAt = "2024-04-01T10:00:00.000Z";
    expected.updatedAt = "2024-04-05T09:30:00.000Z";
    EXPECT_EQ(m, expected);
}

} // namespace
