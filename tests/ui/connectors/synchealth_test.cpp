#include "tests/ui/connectors/connectorfixture.h"
#include "ui/connectors/appconnectors.h"
#include "ui/connectors/ratelimit.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/syncfailure.h"
#include "ui/connectors/synchealth.h"
#include "ui/connectors/syncrunner.h"
#include "ui/connectors/syncstatestore.h"
#include "ui/store/store.h"

#include <QTcpServer>
#include <functional>

using namespace tideloom;
using namespace tideloom::ui;
using fakes::FakeMicrosoft;
using fakes::FakeSlack;
using fakes::Fault;
using fakes::Json;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 0, 0), QTimeZone::utc());
const QString kNowText = QStringLiteral("2026-12-16T10:00:00.000Z");

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

class SyncHealthTest : public test::ConnectorFixture {
  protected:
    void SetUp() override {
        ConnectorFixture::SetUp();
        setClock(&clock_);
    }

    void seedSlack(const char *token = "xoxp-seeded") {
        slack_.acceptToken("xoxp-seeded");
        setSecret("tideloom-slack",
                  std::string(R"({"accessToken":")") + token + R"(","userId":"U0SELF"})");
        saveConnectionRow("slack");
    }
    void seedOutlook(const char *expiresAt = "2999-01-01T00:00:00.000Z") {
        microsoft_.acceptAccessToken("ms-seeded");
        setSecret("tideloom-outlook", std::string(R"({"accessToken":"ms-seeded","expiresAt":")") +
                                          expiresAt + R"(","refreshToken":"ms-refresh-revoked"})");
        saveConnectionRow("outlook");
    }
    void saveConnectionRow(const QString &id) {
        const Connection connection{id, id, QStringLiteral("someone"), ConnectionStatus::Connected,
                                    QStringLiteral("2026-12-01T00:00:00.000Z")};
        test::await(saveConnection(database(), connection));
    }
    QString connectionStatus(const QString &id) {
        const auto connection = test::await(getConnection(database(), id));
        return connection ? connection->status : QString();
    }
    std::optional<SourceSyncState> storedState(const QString &id) {
        for (const auto &state : test::await(loadSyncStates(database()))) {
            if (state.connectorId == id)
                return state;
        }
        return std::nullopt;
    }

    FixedClock clock_{kNow, QTimeZone(3600)};
};

// Each fault of the fake services, through the real runner and host, to what the user is told.
TEST_F(SyncHealthTest, EveryFaultOfTheServicesIsClassifiedByWhatTheUserCanDo) {
    struct Case {
        const char *what;
        const char *source;
        std::function<void()> arrange;
        SyncProblem problem;
        QString text; // empty: any non-empty text
        QString connectionStatus;
    };
    const int deadPort = closedPort();
    const Case cases[] = {
        {"Slack token revoked", "slack", [this] { seedSlack("xoxp-revoked"); },
         SyncProblem::SignInNeeded, "invalid_auth", "error"},
        {"Slack says token_revoked", "slack",
         [this] {
             seedSlack();
             slack_.setFault(FakeSlack::kSearch,
                             Fault::errorObject({{"ok", false}, {"error", "token_revoked"}}, 200));
         },
         SyncProblem::SignInNeeded, "token_revoked", "error"},
        {"Slack answers 500 without a body", "slack",
         [this] {
             seedSlack();
             slack_.setFault(FakeSlack::kSearch, Fault::emptyBody(500));
         },
         SyncProblem::ServiceTrouble, "Request failed with status 500 Internal Server Error",
         "connected"},
        {"Slack answers an HTML page", "slack",
         [this] {
             seedSlack();
             slack_.setFault(FakeSlack::kSearch, Fault::htmlPage(502));
         },
         SyncProblem::ServiceTrouble, "", "connected"},
        {"Slack answers an error of its own", "slack",
         [this] {
             seedSlack();
             slack_.setFault(
                 FakeSlack::kSearch,
                 Fault::errorObject({{"ok", false}, {"error", "team_added_to_org"}}, 200));
         },
         SyncProblem::ServiceTrouble, "team_added_to_org", "connected"},
        {"Slack refuses the connection", "slack",
         [this, deadPort] {
             seedSlack();
             settings_.slackBase = QStringLiteral("http://127.0.0.1:%1").arg(deadPort);
         },
         SyncProblem::Offline, "", "connected"},
        {"Graph answers 401", "outlook",
         [this] {
             seedOutlook();
             microsoft_.setFault(FakeMicrosoft::kInbox,
                                 Fault::errorObject({{"error",
                                                      {{"code", "InvalidAuthenticationToken"},
                                                       {"message", "Access token has expired."}}}},
                                                    401));
         },
         SyncProblem::SignInNeeded, "Access token has expired.", "error"},
        {"Graph token not taken", "outlook",
         [this] {
             setSecret("tideloom-outlook",
                       R"({"accessToken":"ms-unknown","expiresAt":"2999-01-01T00:00:00.000Z"})");
             saveConnectionRow("outlook");
         },
         SyncProblem::SignInNeeded, "Access token has expired or is not yet valid.", "error"},
        {"refresh answered invalid_grant", "outlook",
         [this] { seedOutlook("2026-12-16T09:00:00.000Z"); }, SyncProblem::SignInNeeded,
         "AADSTS70000: The provided value for 'refresh_token' is not valid.", "error"},
        {"Graph answers 500 with a page", "outlook",
         [this] {
             seedOutlook();
             microsoft_.setFault(FakeMicrosoft::kInbox, Fault::htmlPage(500));
         },
         SyncProblem::ServiceTrouble, "", "connected"},
        {"Graph error of an unknown kind", "outlook",
         [this] {
             seedOutlook();
             microsoft_.setFault(
                 FakeMicrosoft::kInbox,
                 Fault::errorObject(
                     {{"error", {{"code", "ErrorAccessDenied"}, {"message", "Access is denied."}}}},
                     403));
         },
         SyncProblem::ServiceTrouble, "Access is denied.", "connected"},
        {"Graph answers 429", "outlook",
         [this] {
             seedOutlook();
             microsoft_.setFault(
                 FakeMicrosoft::kInbox,
                 Fault::errorObject({{"error",
                                      {{"code", "TooManyRequests"},
                                       {"message", "Application is over its limit."}}}},
                                    429));
         },
         SyncProblem::Paused, "Outlook asked to wait 60 s before the next request", "connected"},
        {"Graph refuses the connection", "outlook",
         [this, deadPort] {
             seedOutlook();
             settings_.msGraphBase = QStringLiteral("http://127.0.0.1:%1").arg(deadPort);
         },
         SyncProblem::Offline, "", "connected"},
    };
    const ServiceSettings original = settings_;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings_ = original;
        slack_.setFault(FakeSlack::kSearch, std::nullopt);
        microsoft_.setFault(FakeMicrosoft::kInbox, std::nullopt);
        for (const char *id : {"slack", "outlook"})
            test::await(deleteConnection(database(), id));
        for (const char *service : {"tideloom-slack", "tideloom-outlook"})
            deleteSecret(service);
        c.arrange();
        ConnectorRegistry registry;
        registerApplicationConnectors(registry, settings_);

        test::await(syncAll(registry, database()));

        const QString id = QString::fromLatin1(c.source);
        const SourceSyncState state = registry.syncHealth()->state(id);
        EXPECT_EQ(state.problem, c.problem);
        EXPECT_FALSE(state.syncing());
        EXPECT_EQ(state.lastFailureAt, kNowText);
        ASSERT_TRUE(state.lastFailureText);
        if (c.text.isEmpty())
            EXPECT_FALSE(state.lastFailureText->isEmpty());
        else
            EXPECT_EQ(*state.lastFailureText, c.text);
        EXPECT_EQ(state.pausedUntil,
                  c.problem == SyncProblem::Paused
                      ? std::optional<QString>(QStringLiteral("2026-12-16T10:01:00.000Z"))
                      : std::nullopt);
        // Stored as kept, for the next start.
        EXPECT_EQ(storedState(id), state);
        EXPECT_EQ(connectionStatus(id), c.connectionStatus);
    }
}

TEST_F(SyncHealthTest, ALaterSyncThatGetsThroughClearsTheProblemAndTheErrorStatus) {
    seedSlack("xoxp-revoked");
    ConnectorRegistry registry;
    registerApplicationConnectors(registry, settings_);
    const auto health = registry.syncHealth();
    QStringList seen;
    QObject::connect(health.get(), &SyncHealth::changed, [&](const QString &id) {
        if (id == QLatin1String("slack"))
            seen.append(health->state(id).syncing() ? "syncing" : "done");
    });

    test::await(syncAll(registry, database()));
    EXPECT_EQ(connectionStatus("slack"), "error");
    EXPECT_EQ(seen, (QStringList{"syncing", "done"}));

    // Signed in again: the token is taken now.
    setSecret("tideloom-slack", R"({"accessToken":"xoxp-seeded","userId":"U0SELF"})");
    clock_.advanceSecs(120);
    test::await(syncAll(registry, database()));

    const SourceSyncState state = health->state("slack");
    EXPECT_EQ(state.problem, SyncProblem::None);
    EXPECT_EQ(state.lastSuccessAt, "2026-12-16T10:02:00.000Z");
    // The last failure stays on record.
    EXPECT_EQ(state.lastFailureAt, kNowText);
    EXPECT_EQ(state.lastFailureText, "invalid_auth");
    EXPECT_EQ(connectionStatus("slack"), "connected");
    EXPECT_EQ(storedState("slack"), state);
}

TEST_F(SyncHealthTest, NoFailureTextCarriesAToken) {
    seedSlack();
    slack_.setFault(FakeSlack::kSearch,
                    Fault::errorObject({{"ok", false},
                                        {"error", "bad token xoxp-seeded, Bearer abc.def, "
                                                  "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ4In0.sig"}},
                                       200));
    ConnectorRegistry registry;
    registerApplicationConnectors(registry, settings_);
    test::await(syncAll(registry, database()));

    const QString expected = "bad token [hidden], [hidden] [hidden]";
    EXPECT_EQ(registry.syncHealth()->state("slack").lastFailureText, expected);
    EXPECT_EQ(storedState("slack")->lastFailureText, expected);
}

TEST_F(SyncHealthTest, StoredStatesComeBackWithoutOverwritingWhatThisRunLearned) {
    SyncHealth health;
    SourceSyncState slack;
    slack.connectorId = "slack";
    slack.lastSuccessAt = "2026-12-15T08:00:00.000Z";
    slack.running = 3; // never carried over: nothing runs after a restart
    SourceSyncState outlook;
    outlook.connectorId = "outlook";
    outlook.problem = SyncProblem::Offline;

    health.succeeded("outlook", kNowText);
    health.restore({slack, outlook});

    EXPECT_EQ(health.state("slack").lastSuccessAt, "2026-12-15T08:00:00.000Z");
    EXPECT_FALSE(health.state("slack").syncing());
    EXPECT_EQ(health.state("outlook").problem, SyncProblem::None);
    EXPECT_EQ(health.state("outlook").lastSuccessAt, kNowText);
}

} // namespace
