/*
 * Runs OutlookConnector against a fake Microsoft server: sign-in, token refresh, fetching with
 * pages and throttling, replies, and disconnects that overtake a waiting request. A test usually
 * seeds a token record, arranges the fake's answers, and calls the connector directly or through
 * the registry and syncAll. It then reads the requests the fake kept, the stored mentions, the
 * secret and log_. The clock stands at kNow, so expiry and pause times are exact. The fake, log
 * and store live on between the cases of a table, so the loops reset whatever the next case
 * depends on.
 */
#include "tests/ui/connectors/connectorfixture.h"
#include "ui/connectors/oauth/oauthencoding.h"
#include "ui/connectors/outlook/outlookconnector.h"
#include "ui/connectors/ratelimit.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/relay.h"
#include "ui/connectors/syncrunner.h"
#include "ui/store/rowmapping.h"
#include "ui/store/store.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <functional>

using namespace tideloom;
using namespace tideloom::ui;
using fakes::FakeBrowser;
using fakes::FakeMicrosoft;
using fakes::Fault;
using fakes::Json;

namespace {

// The quarter second shows how fractions are treated: it is kept in updatedAt, and it makes a
// throttle date of 09:32:00 lie 119.75 s ahead instead of 120.
const QDateTime kNow(QDate(2024, 4, 5), QTime(9, 30, 0, 250), Qt::UTC);

// A JWT whose payload piece carries `payload` as it stands, JSON or not.
std::string jwtWithPayload(const char *payload) {
    return ("eyJhbGciOiJub25lIn0." + base64UrlEncode(QByteArray(payload)) + ".c2ln").toStdString();
}

class OutlookConnectorTest : public test::ConnectorFixture {
  protected:
    void SetUp() override {
        ConnectorFixture::SetUp();
        setClock(&clock_);
        connector_ = std::make_shared<OutlookConnector>(settings_);
        // The registry gets the same object that the tests call directly, so a disconnect through
        // connector_ meets a sync that runs through registry_.
        registry_.registerConnector(connector_);
    }

    std::string inSecs(qint64 secs) const { return isoTimestamp(kNow.addSecs(secs)).toStdString(); }

    // A record as an earlier sign-in left it, with tokens the fake accepts.
    void seedRecord(const std::string &expiresAt, bool withRefreshToken = true) {
        microsoft_.acceptAccessToken("ms-access-seeded");
        microsoft_.acceptRefreshToken("ms-refresh-seeded");
        // The keys go in by the order a sign-in writes them, since the record is stored and
        // compared as text.
        TokenRecord record = TokenRecord::object();
        record["accessToken"] = "ms-access-seeded";
        // Without the key, an expired record cannot be renewed, which is what the refresh test
        // uses it for.
        if (withRefreshToken)
            record["refreshToken"] = "ms-refresh-seeded";
        record["expiresAt"] = expiresAt;
        record["accountEmail"] = "ada@example.test";
        setSecret("tideloom-outlook", record.dump());
    }

    // The default argument is evaluated at the call, so `where` names the line of the test and not
    // this helper.
    QList<Mention> syncAndList(std::source_location where = std::source_location::current()) {
        return test::syncAndList(registry_, database(), where);
    }
    std::optional<Mention> stored(const QString &id) {
        return test::storedMention(database(), id);
    }

    static Mention mentionWithId(QString id) {
        // The id and the connector are enough for a reply; the other fields stay at their
        // defaults.
        Mention m;
        m.id = std::move(id);
        m.connectorId = QStringLiteral("outlook");
        return m;
    }

    QString graph() const { return QString::fromStdString(microsoft_.base()); }

    // `count` unread messages, newest first, with ids "AAMk-0" onwards.
    static Json inbox(int count) {
        Json messages = Json::array();
        // Message i lies i + 1 minutes before kNow: "AAMk-0" is from 09:29:00.250 and "AAMk-1"
        // from a minute earlier. The array thus already has the descending order that the
        // connector asks for.
        for (int i = 0; i < count; ++i)
            messages.push_back(FakeMicrosoft::message(
                "AAMk-" + std::to_string(i), "s", "S", "s@x", "",
                isoTimestamp(kNow.addSecs(-60 * (i + 1))).toStdString(), "c"));
        return messages;
    }

    // A mention an earlier sync left in the store.
    void storeEarlier(const QString &id, const QString &connectorId, const QString &status) {
        Mention m;
        m.id = id;
        m.connectorId = connectorId;
        m.source = connectorId;
        m.author = QStringLiteral("Earlier");
        m.contextTitle = QStringLiteral("Earlier");
        // QStringLiteral("") is empty but not null, unlike a default-constructed QString; Qt keeps
        // the two apart.
        m.snippet = m.fullContext = m.url = QStringLiteral("");
        m.urgencyBucket = UrgencyBucket::Today;
        m.status = status;
        m.createdAt = QStringLiteral("2024-04-01T08:00:00Z");
        m.updatedAt = m.createdAt;
        test::await(upsertMention(database(), m));
    }

    QString statusOf(const QString &id) {
        const auto m = stored(id);
        return m ? m->status : QStringLiteral("(missing)");
    }

    FixedClock clock_{kNow, QTimeZone::utc()};
    std::shared_ptr<OutlookConnector> connector_;
    ConnectorRegistry registry_;
};

// ---- sign-in -------------------------------------------------------------------------------

TEST_F(OutlookConnectorTest, ConnectSignsInThroughTheBrowserAndStoresTheTokenRecord) {
    const ConnectResult result = test::await(connector_->connect());
    EXPECT_EQ(result, (ConnectResult{"outlook", "ada@example.test"}));
    EXPECT_EQ(secret("tideloom-outlook"),
              R"({"accessToken":"ms-access-1","refreshToken":"ms-refresh-1","expiresAt":")" +
                  inSecs(3599) + R"(","accountEmail":"ada@example.test"})");

    const auto opened = browser_.openedUrls();
    ASSERT_EQ(opened.size(), 1u);
    const QUrl authorize(QString::fromStdString(opened[0]));
    EXPECT_EQ(authorize.toString(QUrl::RemoveQuery).toStdString(),
              microsoft_.base() + "/common/oauth2/v2.0/authorize");
    // State and challenge are new on each sign-in, so both are read from the opened page and put
    // back into the expected query.
    const QUrlQuery query(authorize);
    const QString state = query.queryItemValue("state");
    const QString challenge = query.queryItemValue("code_challenge");
    // One arg() call fills the lowest-numbered marker, here every "%1", and leaves "%2F" alone as
    // the escape of a slash. A second arg() would take its "%2" for a marker and spoil the text.
    const QString scopeOnTheWire =
        QStringLiteral("openid+profile+offline_access+%1%2FMail.Read+%1%2FMail.Send+%1%2FUser.Read")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(graph())));
    EXPECT_EQ(authorize.query(QUrl::FullyEncoded),
              "client_id=6731de76-14a6-49ae-97bc-6eba6914391e&response_type=code"
              "&redirect_uri=http%3A%2F%2Flocalhost%3A17653%2Fcallback&response_mode=query&scope=" +
                  scopeOnTheWire + "&state=" + state + "&code_challenge=" + challenge +
                  "&code_challenge_method=S256");

    const auto exchanges = microsoft_.requests(FakeMicrosoft::kToken);
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_FALSE(exchanges[0].authorization.has_value());
    // The verifier is random, so it is taken from the form and placed in the expected map.
    // Comparing the whole map then checks the remaining fields and shows that no other field was
    // sent.
    const std::string verifier = exchanges[0].form.at("code_verifier");
    const std::string scope = connector_->scope().toStdString();
    EXPECT_EQ(exchanges[0].form, (std::map<std::string, std::string>{
                                     {"client_id", "6731de76-14a6-49ae-97bc-6eba6914391e"},
                                     {"scope", scope},
                                     {"code", "fake-authorization-code"},
                                     {"redirect_uri", "http://localhost:17653/callback"},
                                     {"grant_type", "authorization_code"},
                                     {"code_verifier", verifier}}));
    // The form holds the decoded scope, separated by spaces, where the sign-in page's query had
    // "+" and percent escapes.
    EXPECT_EQ(scope, "openid profile offline_access " + microsoft_.base() + "/Mail.Read " +
                         microsoft_.base() + "/Mail.Send " + microsoft_.base() + "/User.Read");
    // Ties the two halves of the sign-in together: the challenge shown to the browser must be the
    // digest of the verifier sent with the code.
    EXPECT_EQ(base64UrlEncode(QCryptographicHash::hash(QByteArray::fromStdString(verifier),
                                                       QCryptographicHash::Sha256)),
              challenge);
}

TEST_F(OutlookConnectorTest, TheAccountNameAndExpiryComeFromTheTokenAnswer) {
    struct Case {
        const char *what;
        // Unset means that the answer carries no id token at all, while an empty object means a
        // token that names nobody.
        std::optional<Json> claims;
        // Unset leaves the field out, whereas Json(nullptr) sends an explicit null; both must lead
        // to the default of 3600 seconds.
        std::optional<Json> expiresIn;
        bool refreshToken;
        const char *account;
        qint64 lifetime;
    };
    // preferred_username wins over name, and "Outlook" serves when there is neither. Fractions of
    // a second are cut, so 3599.7 becomes 3599. Values too large, including 2^63, which does not
    // fit a signed 64-bit integer, end at 31536000 seconds, and -5 is raised to 0.
    const Case cases[] = {
        {"both names", Json{{"preferred_username", "ada@example.test"}, {"name", "Ada"}},
         Json(3599), true, "ada@example.test", 3599},
        {"name only", Json{{"name", "Zoë Ångström"}}, Json(120), true, "Zoë Ångström", 120},
        {"neither name", Json::object(), Json(3599), true, "Outlook", 3599},
        {"no id token", std::nullopt, Json(3599), true, "Outlook", 3599},
        {"no expires_in", Json{{"name", "A"}}, std::nullopt, true, "A", 3600},
        {"null expires_in", Json{{"name", "A"}}, Json(nullptr), true, "A", 3600},
        {"no refresh token", Json{{"name", "A"}}, Json(60), false, "A", 60},
        // Wild lifetimes are bounded to [0, one year]: the expiry stays a real time.
        {"fractional expires_in", Json{{"name", "A"}}, Json(3599.7), true, "A", 3599},
        {"huge decimal expires_in", Json{{"name", "A"}}, Json(3.33333e99), true, "A",
         365LL * 24 * 60 * 60},
        {"huge integer expires_in", Json{{"name", "A"}}, Json(std::uint64_t(1) << 63), true, "A",
         365LL * 24 * 60 * 60},
        {"negative expires_in", Json{{"name", "A"}}, Json(-5), true, "A", 0},
    };
    // The fake numbers its tokens by sign-in. The count also moves on when no refresh token is
    // issued: that is the seventh case, and the eighth still expects "ms-refresh-8".
    int issued = 0;
    for (const auto &c : cases) {
        microsoft_.setIdTokenClaims(c.claims);
        microsoft_.setExpiresIn(c.expiresIn);
        microsoft_.setIssueRefreshTokens(c.refreshToken);
        const ConnectResult result = test::await(connector_->connect());
        ++issued;
        EXPECT_EQ(result.connectedAs, QString::fromUtf8(c.account)) << c.what;

        // The keys must be added in the connector's order, because the comparison below is between
        // two dumped texts.
        TokenRecord expected = TokenRecord::object();
        expected["accessToken"] = "ms-access-" + std::to_string(issued);
        if (c.refreshToken)
            expected["refreshToken"] = "ms-refresh-" + std::to_string(issued);
        expected["expiresAt"] = inSecs(c.lifetime);
        expected["accountEmail"] = c.account;
        EXPECT_EQ(secret("tideloom-outlook"), expected.dump()) << c.what;
    }
}

TEST_F(OutlookConnectorTest, AFailedSignInStoresNothing) {
    struct Case {
        const char *what;
        FakeBrowser::Redirect redirect;
        std::optional<Fault> fault;
        std::string error; // empty: any text
    };
    // For the token endpoint's errors, the description is preferred to the error code, and a fixed
    // text serves when both are missing. The two id token cases answer with status 200 and an
    // access token, yet the sign-in must still fail. The expected text for the broken payload is
    // exact, so nothing of the payload's content may appear in the message.
    const Case cases[] = {
        {"consent refused",
         FakeBrowser::Redirect::WithoutCode,
         {},
         "Microsoft did not return an authorization code"},
        {"state differs",
         FakeBrowser::Redirect::WrongState,
         {},
         "OAuth state mismatch — possible CSRF, aborting"},
        {"error with description", FakeBrowser::Redirect::WithCode,
         Fault::errorObject({{"error", "invalid_grant"},
                             {"error_description",
                              "AADSTS54005: OAuth2 Authorization code was already redeemed."}}),
         "AADSTS54005: OAuth2 Authorization code was already redeemed."},
        {"error only", FakeBrowser::Redirect::WithCode,
         Fault::errorObject({{"error", "invalid_client"}}, 401), "invalid_client"},
        {"neither", FakeBrowser::Redirect::WithCode, Fault::errorObject(Json::object()),
         "Microsoft OAuth exchange failed"},
        {"unreadable id token", FakeBrowser::Redirect::WithCode,
         Fault::errorObject({{"access_token", "ms-x"}, {"id_token", "not-a-jwt"}}, 200),
         "Malformed JWT: no payload segment"},
        {"id token payload not JSON", FakeBrowser::Redirect::WithCode,
         Fault::errorObject(
             {{"access_token", "ms-x"}, {"id_token", jwtWithPayload("{\"name\":\"Ada-s3cr3t")}},
             200),
         "Invalid JSON in the JWT payload"},
        {"HTML page", FakeBrowser::Redirect::WithCode, Fault::htmlPage(), ""},
        {"empty error answer", FakeBrowser::Redirect::WithCode, Fault::emptyBody(503),
         "Request failed with status 503 Service Unavailable"},
    };
    // An existing record makes the check below sensitive to deletion as well as to overwriting.
    const std::string previous = R"({"accessToken":"ms-previous"})";
    setSecret("tideloom-outlook", previous);
    for (const auto &c : cases) {
        browser_.setRedirect(c.redirect);
        // An empty fault takes back the one set for the case before.
        microsoft_.setFault(FakeMicrosoft::kToken, c.fault);
        const std::string error = failureOf(connector_->connect());
        if (c.error.empty())
            EXPECT_FALSE(error.empty()) << c.what;
        else
            EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(secret("tideloom-outlook"), previous) << c.what;
    }
}

TEST_F(OutlookConnectorTest, DisconnectDeletesTheRecordAndSucceedsWithoutOne) {
    seedRecord(inSecs(3600));
    test::await(connector_->disconnect());
    EXPECT_TRUE(secret("tideloom-outlook").is_null());
    // Nothing is stored any more, and disconnecting again must still succeed.
    EXPECT_NO_THROW(test::await(connector_->disconnect()));
}

// ---- fetch and sync ------------------------------------------------------------------------

TEST_F(OutlookConnectorTest, SyncStoresTheUnreadMail) {
    seedRecord(inSecs(3600));
    Json noSender =
        FakeMicrosoft::message("AAMk-3", "Lunch?", "", "", "", "2024-04-05T08:00:00Z", "conv-3");
    // Erasing removes the key itself, which is not the same as an empty value: "AAMk-2" has a
    // sender without a name and falls back to the address, while this message has no sender at all
    // and becomes "Unknown sender".
    noSender.erase("from");
    Json noPreview =
        FakeMicrosoft::message("AAMk-4", "FYI", "", "", "x", "2024-04-05T07:00:00Z", "conv-4");
    noPreview.erase("bodyPreview");
    noPreview.erase("webLink");
    noPreview.erase("conversationId");
    microsoft_.setMessages(Json::array({
        FakeMicrosoft::message("AAMk-1", "Budget review", "Grace Hopper", "grace@example.test",
                               "Can you check the numbers?", "2024-04-05T09:15:00Z", "conv-1"),
        FakeMicrosoft::message("AAMk-2", "", "", "ops@example.test", "", "2024-04-05T09:00:00Z",
                               "conv-1"),
        noSender,
        noPreview,
    }));

    const QList<Mention> mentions = syncAndList();
    // "AAMk-1" and "AAMk-2" share the conversation "conv-1" and still give two mentions, because a
    // mention's id is built from the message's id.
    EXPECT_EQ(mentions.size(), 4);
    EXPECT_TRUE(log_.empty());

    const Mention first = *stored("outlook-AAMk-1");
    EXPECT_EQ(first.connectorId, "outlook");
    EXPECT_EQ(first.source, "outlook");
    EXPECT_EQ(first.author, "Grace Hopper");
    EXPECT_EQ(first.contextTitle, "Budget review");
    EXPECT_EQ(first.snippet, "Can you check the numbers?");
    EXPECT_EQ(first.fullContext, first.snippet);
    EXPECT_EQ(first.url, "https://outlook.test/owa/?ItemID=AAMk-1&exvsurl=1");
    EXPECT_EQ(first.threadId, "conv-1");
    EXPECT_EQ(first.urgencyBucket, "today");
    EXPECT_EQ(first.status, "new");
    EXPECT_EQ(first.createdAt, "2024-04-05T09:15:00Z"); // Graph's text, unchanged
    EXPECT_EQ(first.updatedAt, "2024-04-05T09:30:00.250Z");

    const Mention second = *stored("outlook-AAMk-2");
    EXPECT_EQ(second.contextTitle, "(no subject)");
    EXPECT_EQ(second.author, "ops@example.test");
    EXPECT_EQ(second.snippet, ""); // kept empty, not replaced
    EXPECT_EQ(stored("outlook-AAMk-3")->author, "Unknown sender");
    const Mention fourth = *stored("outlook-AAMk-4");
    EXPECT_EQ(fourth.snippet, "");
    EXPECT_EQ(fourth.url, "");
    // A missing conversation stays absent, whereas a missing link or preview becomes empty text.
    EXPECT_EQ(fourth.threadId, std::nullopt);

    const auto fetches = microsoft_.requests(FakeMicrosoft::kInbox);
    ASSERT_EQ(fetches.size(), 1u);
    // The lower bound of the year 1900 is there for its position, not to exclude mail: the
    // property sorted by has to come first in the filter, or the query is refused, as the fake
    // demonstrates further down.
    EXPECT_EQ(fetches[0].rawQuery(),
              "%24filter=receivedDateTime+ge+1900-01-01T00%3A00%3A00Z+and+isRead+eq+false"
              "&%24orderby=receivedDateTime+desc&%24top=20"
              "&%24select=id%2Csubject%2Cfrom%2CbodyPreview%2CwebLink%2CreceivedDateTime%"
              "2CconversationId");
    EXPECT_EQ(fetches[0].bearerToken(), "ms-access-seeded");
    // With an hour left on the token, no refresh may be asked for.
    EXPECT_TRUE(microsoft_.requests(FakeMicrosoft::kToken).empty());
}

TEST_F(OutlookConnectorTest, WithoutATokenNothingIsAskedAndNothingLogged) {
    // No record was seeded. Not being connected gives an empty result and is not a failure, so the
    // log must stay empty too.
    EXPECT_TRUE(syncAndList().isEmpty());
    EXPECT_TRUE(microsoft_.requests().empty());
    EXPECT_TRUE(log_.empty());
}

TEST_F(OutlookConnectorTest, GraphAnswersWithoutMailFailTheFetch) {
    seedRecord(inSecs(3600));
    struct Case {
        const char *what;
        // An answer replaces the inbox's normal reply, and a fault can also set its status; a case
        // uses one or the other.
        std::optional<Json> answer;
        std::optional<Fault> fault;
        const char *logText;  // none: nothing logged
        const char *logError; // empty: any text
    };
    // The logged error is Graph's message if it has text, otherwise its code if that has text,
    // otherwise "unknown error". An empty list is a valid answer and logs nothing, but a 200
    // without any body is a failure.
    const Case cases[] = {
        {"empty list", Json{{"value", Json::array()}}, {}, nullptr, ""},
        {"neither value nor error",
         Json{{"@odata.context", "x"}},
         {},
         "Sync failed for connector \"outlook\":",
         "unknown error"},
        {"error object",
         {},
         Fault::errorObject(
             {{"error", {{"code", "ErrorAccessDenied"}, {"message", "Access is denied."}}}}, 403),
         "Sync failed for connector \"outlook\":",
         "Access is denied."},
        {"error without message",
         {},
         Fault::errorObject({{"error", {{"code", "ErrorMailboxMoveInProgress"}}}}, 500),
         "Sync failed for connector \"outlook\":",
         "ErrorMailboxMoveInProgress"},
        {"error with an empty message",
         {},
         Fault::errorObject({{"error", {{"code", "ErrorQuotaExceeded"}, {"message", ""}}}}, 507),
         "Sync failed for connector \"outlook\":",
         "ErrorQuotaExceeded"},
        {"error with neither",
         {},
         Fault::errorObject({{"error", {{"code", ""}, {"message", ""}}}}, 500),
         "Sync failed for connector \"outlook\":",
         "unknown error"},
        {"empty success body",
         {},
         Fault::emptyBody(200),
         "Sync failed for connector \"outlook\":",
         ""},
        {"empty error body",
         {},
         Fault::emptyBody(503),
         "Sync failed for connector \"outlook\":",
         "Request failed with status 503 Service Unavailable"},
        {"HTML page", {}, Fault::htmlPage(), "Sync failed for connector \"outlook\":", ""},
    };
    for (const auto &c : cases) {
        // Entries would otherwise add up over the cases and break the count of one.
        log_.clear();
        // Both settings are made on each pass, so that an unset one cancels what the previous case
        // arranged.
        microsoft_.setInboxAnswer(c.answer);
        microsoft_.setFault(FakeMicrosoft::kInbox, c.fault);
        EXPECT_TRUE(syncAndList().isEmpty()) << c.what;
        if (!c.logText) {
            EXPECT_TRUE(log_.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(log_.size(), 1u) << c.what;
        EXPECT_EQ(log_[0].text, c.logText) << c.what;
        // Looks at the first character: for an empty expected text it is enough that some error
        // was logged.
        if (*c.logError)
            EXPECT_EQ(log_[0].error, c.logError) << c.what;
        else
            EXPECT_FALSE(log_[0].error.isEmpty()) << c.what;
    }
}

TEST_F(OutlookConnectorTest, AMessageWithoutReceivedTimeEndsTheRunThere) {
    seedRecord(inSecs(3600));
    Json undated = FakeMicrosoft::message("AAMk-2", "b", "B", "b@x", "", "", "c");
    // Removes the key, so the connector finds no received time at all instead of an empty one.
    undated.erase("receivedDateTime");
    microsoft_.setMessages(Json::array({
        FakeMicrosoft::message("AAMk-1", "a", "A", "a@x", "", "2024-04-05T09:00:00Z", "c"),
        undated,
        FakeMicrosoft::message("AAMk-3", "c", "C", "c@x", "", "2024-04-05T08:00:00Z", "c"),
    }));
    // The run fails whole: the message before the undated one is not stored either.
    EXPECT_TRUE(syncAndList().isEmpty());
    EXPECT_EQ(logged("Sync failed for connector \"outlook\":").size(), 1u);
}

// ---- refresh -------------------------------------------------------------------------------

TEST_F(OutlookConnectorTest, TheTokenIsRefreshedBeforeUseAtSixtySecondsOrLess) {
    struct Case {
        const char *what;
        qint64 remaining;
        bool withRefreshToken;
        bool refreshed;
    };
    // The margin includes 60 itself: a token with 60 seconds left is renewed, one with 61 is not.
    // Without a refresh token the expired access token is used as it is; the fake still accepts
    // it, so the mail arrives.
    const Case cases[] = {
        {"61 s left", 61, true, false},
        {"60 s left", 60, true, true},
        {"30 s left", 30, true, true},
        {"expired", -600, true, true},
        {"expired, no refresh token", -600, false, false},
    };
    microsoft_.setMessages(Json::array(
        {FakeMicrosoft::message("AAMk-1", "a", "A", "a@x", "", "2024-04-05T09:00:00Z", "c")}));
    for (const auto &c : cases) {
        // Seeded anew on each pass, because a refresh in the previous case leaves a record with
        // almost an hour left.
        seedRecord(inSecs(c.remaining), c.withRefreshToken);
        microsoft_.clearRequests();
        // The message has the same id on each pass, so its one row is updated and the count stays
        // at 1.
        EXPECT_EQ(syncAndList().size(), 1) << c.what;

        const auto tokens = microsoft_.requests(FakeMicrosoft::kToken);
        const auto fetches = microsoft_.requests(FakeMicrosoft::kInbox);
        ASSERT_EQ(fetches.size(), 1u) << c.what;
        if (!c.refreshed) {
            EXPECT_TRUE(tokens.empty()) << c.what;
            EXPECT_EQ(fetches[0].bearerToken(), "ms-access-seeded") << c.what;
            continue;
        }
        // Exactly one renewal per sync, and its form is compared whole, so an extra or missing
        // field would show.
        ASSERT_EQ(tokens.size(), 1u) << c.what;
        EXPECT_EQ(tokens[0].form, (std::map<std::string, std::string>{
                                      {"client_id", "6731de76-14a6-49ae-97bc-6eba6914391e"},
                                      {"scope", connector_->scope().toStdString()},
                                      {"refresh_token", "ms-refresh-seeded"},
                                      {"grant_type", "refresh_token"}}))
            << c.what;
        // The new token is stored, and the mail is fetched with it.
        const std::string access = microsoft_.issuedAccessTokens().back();
        EXPECT_EQ(fetches[0].bearerToken(), access) << c.what;
        // The record is read back from the secret store, which shows that the renewed token was
        // saved and not just used for this fetch.
        const auto record = TokenRecord::parse(secret("tideloom-outlook").get<std::string>());
        EXPECT_EQ(record["accessToken"], access) << c.what;
        EXPECT_EQ(record["expiresAt"], inSecs(3599)) << c.what;
        EXPECT_EQ(record["accountEmail"], "ada@example.test") << c.what;
    }
}

TEST_F(OutlookConnectorTest, ARefreshKeepsTheOldRefreshTokenWhenNoNewOneComes) {
    seedRecord("not a time"); // unreadable: due
    // The three settings make the refresh answer carry nothing but an access token, so each
    // remaining field of the record has to come from a fallback.
    microsoft_.setIssueRefreshTokens(false);
    microsoft_.setIdTokenClaims(std::nullopt);
    microsoft_.setExpiresIn(std::nullopt);
    syncAndList();
    EXPECT_EQ(secret("tideloom-outlook"),
              R"({"accessToken":"ms-access-1","refreshToken":"ms-refresh-seeded","expiresAt":")" +
                  inSecs(3600) + R"(","accountEmail":"Outlook"})");
}

TEST_F(OutlookConnectorTest, AFailedRefreshFailsTheFetchAndKeepsTheRecord) {
    seedRecord(inSecs(10));
    // Taken before the failures, so that the record can be compared as a whole after each of them.
    const Json before = secret("tideloom-outlook");
    struct Case {
        std::optional<Fault> fault;
        const char *error;
    };
    // The order of preference is that of the sign-in, but the fixed text at its end speaks of
    // refreshing.
    const Case cases[] = {
        {Fault::errorObject({{"error", "invalid_grant"},
                             {"error_description", "AADSTS70008: The refresh token has expired."}}),
         "AADSTS70008: The refresh token has expired."},
        {Fault::errorObject({{"error", "temporarily_unavailable"}}, 503),
         "temporarily_unavailable"},
        {Fault::errorObject(Json::object()), "Failed to refresh the Outlook connection"},
    };
    for (const auto &c : cases) {
        log_.clear();
        microsoft_.setFault(FakeMicrosoft::kToken, c.fault);
        EXPECT_TRUE(syncAndList().isEmpty());
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_EQ(log_[0].text, "Sync failed for connector \"outlook\":");
        EXPECT_EQ(log_[0].error, c.error);
        EXPECT_EQ(secret("tideloom-outlook"), before);
    }
    // The requests were never cleared, so this covers the three cases together. Although the old
    // token has ten seconds left, the connector does not fall back on it: a failed refresh ends
    // the fetch before the inbox is asked.
    EXPECT_TRUE(microsoft_.requests(FakeMicrosoft::kInbox).empty());
}

// ---- replies -------------------------------------------------------------------------------

TEST_F(OutlookConnectorTest, AReplyPostsToTheMessageWithItsIdPercentEncoded) {
    seedRecord(inSecs(3600));
    struct Case {
        QString mentionId;
        const char *target;
    };
    // The id becomes one piece of the path, so "/" must be escaped or it would split it:
    // "AAMk/AGI+2==" turns into "AAMk%2FAGI%2B2%3D%3D". The characters !~*'() stay as they are.
    // Just the literal "outlook-" is cut off, so the dash in "AAMk-plain" does no harm.
    const Case cases[] = {
        {"outlook-AAMk/AGI+2==", "/v1.0/me/messages/AAMk%2FAGI%2B2%3D%3D/reply"},
        {"outlook-AAMkAGI2TG93AAA=", "/v1.0/me/messages/AAMkAGI2TG93AAA%3D/reply"},
        {"AAMk-plain_.!~*'()", "/v1.0/me/messages/AAMk-plain_.!~*'()/reply"}, // no prefix: whole id
    };
    for (const auto &c : cases) {
        // Limits the count below to the request of this reply.
        microsoft_.clearRequests();
        test::await(connector_->sendReply(mentionWithId(c.mentionId), "Thanks — will do."));
        const auto replies = microsoft_.requests();
        ASSERT_EQ(replies.size(), 1u) << c.target;
        EXPECT_EQ(replies[0].method, "POST");
        EXPECT_EQ(replies[0].target, c.target);
        EXPECT_EQ(replies[0].json, (Json{{"comment", "Thanks — will do."}}));
        EXPECT_EQ(replies[0].bearerToken(), "ms-access-seeded");
    }
}

TEST_F(OutlookConnectorTest, AReplyRefreshesADueTokenFirst) {
    // Exactly 60 seconds are left, the largest remainder that still makes a renewal due.
    seedRecord(inSecs(60));
    test::await(connector_->sendReply(mentionWithId("outlook-AAMk-1"), "ok"));
    const auto requests = microsoft_.requests();
    // The requests are in the order of their arrival, so the positions show that the renewal came
    // before the reply.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, FakeMicrosoft::kToken);
    EXPECT_EQ(requests[1].path, "/v1.0/me/messages/AAMk-1/reply");
    EXPECT_EQ(requests[1].bearerToken(), microsoft_.issuedAccessTokens().back());
}

TEST_F(OutlookConnectorTest, AReplyThatCannotBeSentFailsWithItsText) {
    // No record has been seeded yet, so the reply must fail before anything is sent.
    EXPECT_EQ(failureOf(connector_->sendReply(mentionWithId("outlook-AAMk-1"), "hi")),
              "Outlook is not connected");
    EXPECT_TRUE(microsoft_.requests().empty());

    seedRecord(inSecs(3600));
    // The fault is set for this one path and therefore affects nothing but the reply itself.
    const std::string path = "/v1.0/me/messages/AAMk-1/reply";
    struct Case {
        Fault fault;
        const char *error;
    };
    // The text comes from Graph's message, then its code if the message is missing or empty, then
    // a fixed text. An empty body offers none of these, so the status line is reported.
    const Case cases[] = {
        {Fault::errorObject({{"error",
                              {{"code", "ErrorItemNotFound"},
                               {"message", "The specified object was not found in the store."}}}},
                            404),
         "The specified object was not found in the store."},
        {Fault::errorObject({{"error", {{"code", "ErrorInternalServerError"}}}}, 500),
         "ErrorInternalServerError"},
        {Fault::errorObject({{"error", {{"code", "ErrorAccessDenied"}, {"message", ""}}}}, 403),
         "ErrorAccessDenied"},
        {Fault::errorObject({{"error", Json::object()}}, 500), "Failed to send Outlook reply"},
        {Fault::emptyBody(404), "Request failed with status 404 Not Found"},
    };
    for (const auto &c : cases) {
        microsoft_.setFault(path, c.fault);
        EXPECT_EQ(failureOf(connector_->sendReply(mentionWithId("outlook-AAMk-1"), "hi")), c.error);
    }
    // An answer that is neither empty nor an error counts as sent.
    microsoft_.setFault(path, Fault::errorObject({{"id", "reply-1"}}, 200));
    EXPECT_NO_THROW(test::await(connector_->sendReply(mentionWithId("outlook-AAMk-1"), "hi")));
}

// ---- what Graph refuses, paging, mail read elsewhere ----------------------------------------

// The fake must refuse what Graph refuses, or the query the connector sends proves nothing.
TEST_F(OutlookConnectorTest, TheFakeRefusesASortThatDoesNotLeadTheFilter) {
    // The requests below are sent without the connector, so the fake is told directly which token
    // to accept.
    microsoft_.acceptAccessToken("ms-access-seeded");
    struct Case {
        const char *filter; // nullptr: no $filter
        const char *orderby;
        bool refused;
    };
    // The rule applies when filter and sort are both present: the sorted properties must open the
    // filter, in the same order. Sorting by receivedDateTime and then hasAttachments passes when
    // the filter names them in that order and is refused the other way round. A filter or a sort
    // alone is accepted.
    const Case cases[] = {
        {"isRead eq false", "receivedDateTime desc", true},
        {"isRead eq false and receivedDateTime ge 1900-01-01T00:00:00Z", "receivedDateTime desc",
         true},
        {"receivedDateTime ge 1900-01-01T00:00:00Z and isRead eq false", "receivedDateTime desc",
         false},
        {"receivedDateTime ge 2024-01-01T00:00:00Z and receivedDateTime lt 2025-01-01T00:00:00Z",
         "receivedDateTime", false},
        {"hasAttachments eq true and receivedDateTime ge 1900-01-01T00:00:00Z",
         "receivedDateTime desc,hasAttachments", true},
        {"receivedDateTime ge 1900-01-01T00:00:00Z and hasAttachments eq true",
         "receivedDateTime desc,hasAttachments", false},
        {"isRead eq false", nullptr, false},
        {nullptr, "receivedDateTime desc", false},
    };
    for (const auto &c : cases) {
        FormFields query;
        if (c.filter)
            query.push_back({"$filter", c.filter});
        if (c.orderby)
            query.push_back({"$orderby", c.orderby});
        const QString url = graph() + FakeMicrosoft::kInbox + QLatin1Char('?') + formEncode(query);
        // A refusal comes back as JSON and not as an exception, so it can be compared like any
        // other answer.
        const Json answer = test::await(httpGetJson(url, QStringLiteral("ms-access-seeded")));
        const std::string what =
            std::string(c.filter ? c.filter : "-") + " / " + (c.orderby ? c.orderby : "-");
        if (c.refused)
            EXPECT_EQ(answer, (Json{{"error",
                                     {{"code", "InefficientFilter"},
                                      {"message", "The restriction or sort order is too complex "
                                                  "for this operation."}}}}))
                << what;
        else
            EXPECT_TRUE(answer.contains("value")) << what;
    }
    EXPECT_EQ(microsoft_.requests(FakeMicrosoft::kInbox).size(), std::size(cases));
}

TEST_F(OutlookConnectorTest, AFetchFollowsGraphsPagesAsTheyAreLinked) {
    seedRecord(inSecs(3600));
    // At 20 messages a page, 45 make three pages of 20, 20 and 5.
    microsoft_.setMessages(inbox(45));
    // Graph's links can mark the next page in two ways. The connector has to follow the link as it
    // was given, because a query it put together itself could match one form at most.
    for (const auto mark : {FakeMicrosoft::PageMark::Skip, FakeMicrosoft::PageMark::SkipToken}) {
        microsoft_.setPageMark(mark);
        microsoft_.clearRequests();
        const auto items = test::await(connector_->fetchMentions(SyncCursor{"outlook", {}}));
        ASSERT_EQ(items.size(), 45u);
        // The first and last ids show that the pages were joined in the order they were fetched.
        EXPECT_EQ(items.front().payload["id"], "AAMk-0");
        EXPECT_EQ(items.back().payload["id"], "AAMk-44");

        const auto pages = microsoft_.requests(FakeMicrosoft::kInbox);
        ASSERT_EQ(pages.size(), 3u);
        const std::string first = pages[0].rawQuery();
        const std::string mark2 =
            mark == FakeMicrosoft::PageMark::Skip ? "%24skip=" : "%24skiptoken=";
        // Starts at 1, since page 0 supplies the query that the later ones are compared with.
        // rfind with position 0 matches at the very start or not at all, which makes it a test for
        // a prefix.
        for (std::size_t i = 1; i < pages.size(); ++i) {
            // The link as Graph gave it: the first query, then Graph's own page mark.
            EXPECT_EQ(pages[i].rawQuery().rfind(first + "&" + mark2, 0), 0u) << pages[i].target;
            EXPECT_EQ(pages[i].bearerToken(), "ms-access-seeded");
        }
    }
}

TEST_F(OutlookConnectorTest, AFetchStopsAtTenPages) {
    seedRecord(inSecs(3600));
    // 201 messages leave one beyond the tenth page, so that page still links to another. The
    // listing stops there with 200 items and reports itself incomplete.
    microsoft_.setMessages(inbox(20 * 10 + 1));
    const auto listing = test::await(connector_->fetchListing(SyncCursor{"outlook", {}}));
    EXPECT_EQ(listing.items.size(), 200u);
    EXPECT_FALSE(listing.complete);
    EXPECT_EQ(microsoft_.requests(FakeMicrosoft::kInbox).size(), 10u);

    microsoft_.setMessages(inbox(200)); // ten full pages and no link after them
    // Again ten pages are read; it is the missing link after the tenth, not the number of pages,
    // that makes the listing complete.
    EXPECT_TRUE(test::await(connector_->fetchListing(SyncCursor{"outlook", {}})).complete);
}

TEST_F(OutlookConnectorTest, ALinkOutsideGraphIsNotFollowedWithTheToken) {
    seedRecord(inSecs(3600));
    // A second server with its own address, so that a request sent there would be seen.
    fakes::FakeMicrosoft elsewhere;
    microsoft_.setInboxAnswer(
        Json{{"value", inbox(1)},
             {"@odata.nextLink", elsewhere.base() + FakeMicrosoft::kInbox + "?%24skip=20"}});
    const auto listing = test::await(connector_->fetchListing(SyncCursor{"outlook", {}}));
    EXPECT_EQ(listing.items.size(), 1u);
    // The items of the first page are kept, but mail behind the link was not seen, so the listing
    // must not claim to be complete.
    EXPECT_FALSE(listing.complete);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(OutlookConnectorTest, MailNoLongerListedWasReadElsewhereWhenTheListingIsComplete) {
    struct Case {
        const char *what;
        std::function<void()> arrange;
        bool complete;
    };
    // 41 messages fill two pages and leave one for a third, while 201 exceed the ten pages that
    // are read. An empty inbox is a complete listing, and everything new in the store counts as
    // read elsewhere. A failed fetch or a missing record also yields no mail but must not be taken
    // for an empty inbox.
    const Case cases[] = {
        {"one page", [this] { microsoft_.setMessages(inbox(2)); }, true},
        {"last of three pages", [this] { microsoft_.setMessages(inbox(41)); }, true},
        {"inbox empty", [this] { microsoft_.setMessages(inbox(0)); }, true},
        {"cap reached", [this] { microsoft_.setMessages(inbox(201)); }, false},
        {"Graph error answer",
         [this] {
             microsoft_.setFault(
                 FakeMicrosoft::kInbox,
                 Fault::errorObject({{"error", {{"code", "ErrorServerBusy"}, {"message", "x"}}}},
                                    503));
         },
         false},
        {"fetch failed",
         [this] { microsoft_.setFault(FakeMicrosoft::kInbox, Fault::emptyBody(502)); }, false},
        {"not connected", [this] { deleteSecret("tideloom-outlook"); }, false},
    };
    for (const auto &c : cases) {
        // The previous case may have set a mention to Done, which would carry over into this one.
        test::await(database().execute("DELETE FROM mentions"));
        microsoft_.setFault(FakeMicrosoft::kInbox, std::nullopt);
        seedRecord(inSecs(3600));
        storeEarlier("outlook-AAMk-1", "outlook", MentionStatus::New); // unread, unless inbox empty
        // No inbox built here contains this id, so its status depends solely on whether the
        // listing was complete.
        storeEarlier("outlook-gone", "outlook", MentionStatus::New);
        // Snoozed and drafted mentions are also missing from the inbox, but they have to keep
        // their status: a complete listing retires just those that are still new.
        storeEarlier("outlook-later", "outlook", MentionStatus::Snoozed);
        storeEarlier("outlook-drafted", "outlook", MentionStatus::DraftReady);
        // Belongs to another connector, so an Outlook listing says nothing about it.
        storeEarlier("slack-C1-1712300000.000100", "slack", MentionStatus::New);
        // Runs after the seeding because the last case deletes the very record that was seeded
        // above.
        c.arrange();

        syncAndList();
        EXPECT_EQ(statusOf("outlook-gone"), c.complete ? MentionStatus::Done : MentionStatus::New)
            << c.what;
        // "AAMk-1" is in the inbox of the first two cases, and is retired only when a complete
        // listing is empty. The conversion to std::string makes this a comparison of texts; two
        // char pointers would be compared by address.
        const bool firstListed = c.complete && std::string(c.what) != "inbox empty";
        EXPECT_EQ(statusOf("outlook-AAMk-1"),
                  c.complete && !firstListed ? MentionStatus::Done : MentionStatus::New)
            << c.what;
        EXPECT_EQ(statusOf("outlook-later"), MentionStatus::Snoozed) << c.what;
        EXPECT_EQ(statusOf("outlook-drafted"), MentionStatus::DraftReady) << c.what;
        EXPECT_EQ(statusOf("slack-C1-1712300000.000100"), MentionStatus::New) << c.what;
    }
}

TEST_F(OutlookConnectorTest, GraphsThrottlingPausesTheFetchForTheTimeItAsks) {
    seedRecord(inSecs(3600));
    microsoft_.setMessages(inbox(45));
    struct Case {
        const char *what;
        // The header's text, then how many pages are answered before the refusal: {"7", 2} lets
        // two through and throttles the third.
        FakeMicrosoft::Throttle throttle;
        qint64 seconds;
    };
    // The date lies 119.75 s ahead and is cut to whole seconds, giving 119. Without a header the
    // pause is 60 seconds.
    const Case cases[] = {
        {"first page, seconds", {"30", 0}, 30},
        {"third page, seconds", {"7", 2}, 7},
        {"HTTP date", {"Fri, 05 Apr 2024 09:32:00 GMT", 0}, 119}, // from 09:30:00.250
        {"no header", {std::nullopt, 0}, 60},
    };
    for (const auto &c : cases) {
        microsoft_.setThrottle(c.throttle);
        try {
            test::await(connector_->fetchListing(SyncCursor{"outlook", {}}));
            ADD_FAILURE() << c.what << ": the fetch succeeded";
        } catch (const RateLimitedError &limited) {
            EXPECT_EQ(limited.retryAfter().count(), c.seconds) << c.what;
        }
    }
    microsoft_.setThrottle(std::nullopt);

    // Through the runner: nothing stored, nothing retired, the pause logged instead of a failure.
    storeEarlier("outlook-gone", "outlook", MentionStatus::New);
    // The first page is delivered and the second refused, so the check for "AAMk-0" shows that
    // pages already read are dropped with the rest.
    microsoft_.setThrottle(FakeMicrosoft::Throttle{"30", 1});
    log_.clear();
    syncAndList();
    EXPECT_EQ(statusOf("outlook-gone"), MentionStatus::New);
    EXPECT_FALSE(stored("outlook-AAMk-0").has_value());
    ASSERT_EQ(log_.size(), 1u);
    // Just the beginning is compared, which leaves the form of the time open.
    EXPECT_TRUE(log_[0].text.startsWith("Sync paused for connector \"outlook\" until "))
        << log_[0].text.toStdString();
}

// ---- disconnecting while a refresh waits ---------------------------------------------------

TEST_F(OutlookConnectorTest, ARefreshAnsweredAfterADisconnectStoresNothing) {
    microsoft_.setMessages(inbox(3));
    struct Case {
        const char *what;
        // A function and not a finished task, because the operation may start only after the
        // record is seeded and the hold is in place.
        std::function<QCoro::Task<void>()> start;
        const char *failure; // nullptr: the operation succeeds
    };
    // A sync ends quietly when the connection is gone, while a reply has to tell its caller that
    // it was not sent.
    const Case cases[] = {
        {"sync", [this] { return syncAll(registry_, database()); }, nullptr},
        {"reply", [this] { return connector_->sendReply(mentionWithId("outlook-AAMk-0"), "ok"); },
         "Outlook is not connected"},
    };
    for (const auto &c : cases) {
        log_.clear();
        microsoft_.clearRequests();
        seedRecord(inSecs(30)); // due for refresh
        std::atomic<bool> released{false};
        // Holds back the answer of the token endpoint until `released` is set, which keeps the
        // refresh waiting.
        microsoft_.setHold(FakeMicrosoft::kToken, [&released] { return released.load(); });

        QCoro::Task<void> operation = c.start();
        // The task is already running but not yet awaited. Waiting for its request to arrive makes
        // sure that the disconnect falls between the refresh and its answer.
        ASSERT_TRUE(test::waitUntil([&] {
            return microsoft_.requests(FakeMicrosoft::kToken).size() == 1;
        })) << c.what;
        test::await(connector_->disconnect());
        // Set after the disconnect has finished, so the new token arrives when there is no longer
        // a record to update.
        released = true;
        if (c.failure)
            EXPECT_EQ(failureOf(std::move(operation)), c.failure) << c.what;
        else
            test::await(std::move(operation));

        // Had the refresh written its result, the record would be back and the user connected
        // again.
        EXPECT_TRUE(secret("tideloom-outlook").is_null()) << c.what;
        EXPECT_EQ(microsoft_.requests().size(), 1u) << c.what; // the refresh, nothing after it
        // Three messages were ready in the inbox, so an empty list means that the sync did not go
        // on to fetch them.
        EXPECT_TRUE(test::await(listMentions(database())).isEmpty()) << c.what;
        EXPECT_TRUE(log_.empty()) << c.what;
        // The hold refers to `released`, which ends with this pass, so it is replaced by one that
        // holds nothing back.
        microsoft_.setHold(FakeMicrosoft::kToken, [] { return true; });
    }
}

TEST_F(OutlookConnectorTest, AFetchAnsweredAfterADisconnectStoresNothing) {
    seedRecord(inSecs(3600));
    // An earlier mention that the inbox does not list; a sync that acted on the late answer would
    // mark it Done.
    storeEarlier("outlook-gone", "outlook", MentionStatus::New);
    microsoft_.setMessages(inbox(3));
    std::atomic<bool> released{false};
    // This time the inbox's answer is held. The token has an hour left, so no refresh comes before
    // it.
    microsoft_.setHold(FakeMicrosoft::kInbox, [&released] { return released.load(); });

    QCoro::Task<void> sync = syncAll(registry_, database());
    ASSERT_TRUE(
        test::waitUntil([&] { return microsoft_.requests(FakeMicrosoft::kInbox).size() == 1; }));
    // The record disappears while the mail is on its way, so the answer arrives for a connection
    // that no longer exists.
    test::await(connector_->disconnect());
    released = true;
    test::await(std::move(sync));

    const auto mentions = test::await(listMentions(database()));
    // The one mention is the earlier one; the three messages of the late answer must not be added
    // to it.
    ASSERT_EQ(mentions.size(), 1);
    EXPECT_EQ(mentions[0].status, MentionStatus::New); // nothing stored, nothing retired
    // A disconnect in the middle of a fetch is not reported as a failed sync.
    EXPECT_TRUE(log_.empty());
}

} // namespace
