#include "tests/src/http/testservers.h"
#include "tests/ui/connectors/connectorfixture.h"
#include "ui/connectors/outlook/outlookconnector.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/slack/slackconnector.h"
#include "ui/connectors/syncrunner.h"

// No token, secret or address user-info reaches the error log or an error the user is shown,
// whatever the keychain or a service hands back.

using namespace tideloom;
using namespace tideloom::ui;
using fakes::FakeSlack;
using fakes::Fault;

namespace {

const char *kUnreadable = "The stored sign-in is unreadable; connect the source again";

class SecretsTest : public test::ConnectorFixture {
  protected:
    static Mention mention(const QString &id, const QString &connectorId) {
        Mention m;
        m.id = id;
        m.connectorId = connectorId;
        m.threadId = QStringLiteral("1712345000.000100");
        return m;
    }

    // Every failure text must be free of the marker the corrupted inputs hide.
    static void expectClean(const std::string &text, const std::string &what) {
        EXPECT_FALSE(text.empty()) << what;
        EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << what << ": " << text;
    }
};

TEST_F(SecretsTest, ACorruptedTokenRecordIsNeverQuoted) {
    // Each record hides "s3cr3t" where a JSON reader's message would quote it.
    const std::string records[] = {
        R"({"accessToken":"s3cr3t-tok)",
        R"({"accessToken": s3cr3t})",
        R"({"accessToken":"tok","refreshToken":"s3cr3t",})",
        R"({"accessToken":"tok"} s3cr3t)",
        R"({"accessToken":"tok\s3cr3t"})",
        "s3cr3t",
        R"("s3cr3t")",
        R"(["s3cr3t"])",
    };
    auto slack = std::make_shared<SlackConnector>(settings_);
    auto outlook = std::make_shared<OutlookConnector>(settings_);
    ConnectorRegistry registry;
    registry.registerConnector(slack);
    registry.registerConnector(outlook);
    for (const auto &record : records) {
        for (const auto &service : {"tideloom-slack", "tideloom-outlook"})
            setSecret(service, record);
        log_.clear();
        test::await(syncAll(registry, database()));
        ASSERT_EQ(log_.size(), 2u) << record;
        for (const auto &entry : log_) {
            EXPECT_EQ(entry.error, kUnreadable) << record;
            expectClean(entry.error.toStdString(), record);
        }
        EXPECT_EQ(failureOf(slack->sendReply(mention("slack-1712345001.000001", "slack"), "hi")),
                  kUnreadable)
            << record;
        EXPECT_EQ(failureOf(outlook->sendReply(mention("outlook-AAMk-1", "outlook"), "hi")),
                  kUnreadable)
            << record;
    }
    EXPECT_TRUE(slack_.requests().empty());
    EXPECT_TRUE(microsoft_.requests().empty());
}

TEST_F(SecretsTest, AnAnswerCarryingATokenIsNeverQuoted) {
    // Slack's token exchange, cut short in the middle of the token.
    slack_.setFault(FakeSlack::kOAuthAccess,
                    Fault{200, R"({"ok":true,"access_token":"xoxp-s3cr3t)", "application/json"});
    SlackConnector slack(settings_);
    const std::string failure = failureOf(slack.connect());
    EXPECT_EQ(failure, "Slack OAuth exchange failed");
    expectClean(failure, "Slack exchange");
    EXPECT_TRUE(secret("tideloom-slack").is_null());
}

TEST_F(SecretsTest, AnAddressesUserNameAndPasswordNeverShow) {
    int port = 0;
    ::close(test::listenOnFreePort(port)); // nothing listens there now
    const QString unreachable = QStringLiteral("http://ada:s3cr3t@127.0.0.1:%1").arg(port);
    ServiceSettings settings = settings_;
    settings.slackBase = unreachable;
    settings.msGraphBase = unreachable;
    auto slack = std::make_shared<SlackConnector>(settings);
    auto outlook = std::make_shared<OutlookConnector>(settings);
    ConnectorRegistry registry;
    registry.registerConnector(slack);
    registry.registerConnector(outlook);
    slack_.acceptToken("xoxp-seeded");
    setSecret("tideloom-slack", R"({"accessToken":"xoxp-seeded","userId":"U0SELF"})");
    microsoft_.acceptAccessToken("ms-seeded");
    setSecret("tideloom-outlook", R"({"accessToken":"ms-seeded","expiresAt":)"
                                  R"("2999-01-01T00:00:00.000Z","accountEmail":"a"})");

    test::await(syncAll(registry, database()));
    ASSERT_FALSE(log_.empty());
    for (const auto &entry : log_) {
        EXPECT_NE(entry.error.indexOf(QStringLiteral("(http://127.0.0.1:%1/").arg(port)), -1)
            << entry.error.toStdString();
        expectClean(entry.error.toStdString(), entry.text.toStdString());
    }
    expectClean(failureOf(slack->sendReply(mention("slack-1712345001.000001", "slack"), "hi")),
                "Slack reply");
    expectClean(failureOf(outlook->sendReply(mention("outlook-AAMk-1", "outlook"), "hi")),
                "Outlook reply");
}

} // namespace
