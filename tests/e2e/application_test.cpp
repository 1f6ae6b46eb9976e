// The whole application, started through run() exactly as the executable starts it, pointed at
// fake Slack, Microsoft and Atlassian services on 127.0.0.1 and a fake browser, and used the
// way a person uses it: clicks and keys on the window. After every step the test also looks at
// the database file and the keychain, not only at the screen.

#include "src/host/host.h"
#include "src/lib.h"
#include "src/services/opener.h"
#include "src/window/tray.h"
#include "tests/e2e/driver.h"
#include "tests/fakes/fakeatlassian.h"
#include "tests/fakes/fakebrowser.h"
#include "tests/fakes/fakemicrosoft.h"
#include "tests/fakes/fakenotifications.h"
#include "tests/fakes/fakeslack.h"
#include "tests/support/fakeservices.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tideloom;
using test::Json;
using test::queryFile;
using test::Row;
using test::WindowDriver;

namespace {

// The Slack messages that mention the signed-in user. S1 is answered, S2 and S3 are one thread,
// S4 is snoozed.
constexpr const char *kS1 = "1717236000.000100";
constexpr const char *kS2 = "1717230000.000200";
constexpr const char *kS3 = "1717231000.000300";
constexpr const char *kS4 = "1717233000.000400";
// The unread Outlook mail. O1 is dismissed, O3 answered (its Graph id holds characters that
// must be percent-encoded in the reply's path), O2 stays waiting.
constexpr const char *kO1 = "AAMkAGI1-budget";
constexpr const char *kO2 = "AAMkAGI1-offsite";
constexpr const char *kO3 = "AAMkAGI1/renewal=";

// A Slack mention's id: its channel and its timestamp.
QString slackId(const char *ts) {
    const std::map<std::string, std::string> channels = {
        {kS1, "C0LAUNCH"}, {kS2, "C0DESIGN"}, {kS3, "C0DESIGN"}, {kS4, "C0RANDOM"}};
    return QString::fromStdString("slack-" + channels.at(ts) + "-" + ts);
}
QString outlookId(const char *id) {
    return QStringLiteral("outlook-") + QLatin1String(id);
}
QString card(const QString &mentionId) {
    return QStringLiteral("card_") + mentionId;
}
QString mapCard(const QString &mentionId) {
    return QStringLiteral("mapCard_") + mentionId;
}

// Standard error (where the application writes its log lines) goes to a file while this
// lives; at the end the file is copied back to the real standard error.
class StderrCapture {
  public:
    explicit StderrCapture(QString path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path_).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
        const QByteArray written = text();
        std::fwrite(written.constData(), 1, std::size_t(written.size()), stderr);
    }
    QByteArray text() const {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

  private:
    QString path_;
    int saved_ = -1;
};

// The `text` of every item under `item`, drawn or not.
void collectTexts(QQuickItem *item, QStringList &texts) {
    if (!item)
        return;
    const QVariant text = item->property("text");
    if (text.isValid())
        texts << text.toString();
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

class Application : public ::testing::Test {
  protected:
    void SetUp() override {
        stderr_.emplace(qEnvironmentVariable("TIDELOOM_TEST_SCRATCH") +
                        QStringLiteral("/stderr.log"));
        ASSERT_TRUE(notifications_.start()) << notifications_.lastError().toStdString();

        slack_.addUser(
            fakes::FakeSlack::user("U0PRIYA", "priya.raman", "Priya Raman R.", "Priya Raman"));
        slack_.addUser(fakes::FakeSlack::user("U0MARK", "mark.chen", "Mark Chen", ""));
        slack_.setMatches(slackMatches(true));

        microsoft_.setMessages(Json::array({
            fakes::FakeMicrosoft::message(kO1, "Quarterly budget", "Dana Whit", "dana@example.test",
                                          "Numbers for Q3 are in the sheet.",
                                          "2024-06-01T07:00:00Z", "conv-budget"),
            fakes::FakeMicrosoft::message(kO2, "Offsite agenda", "Lee Ortiz", "lee@example.test",
                                          "Draft agenda attached, comments welcome.",
                                          "2024-06-01T06:00:00Z", "conv-offsite"),
            fakes::FakeMicrosoft::message(kO3, "Contract renewal", "", "sam@example.test",
                                          "Can you sign off on the renewal by Friday?",
                                          "2024-06-01T05:00:00Z", "conv-renewal"),
        }));

        atlassian_.setSites(Json::array({
            fakes::FakeAtlassian::site("cloud-acme", "Acme Jira", "https://acme.atlassian.test"),
            fakes::FakeAtlassian::site("cloud-other", "Other site", "https://other.atlassian.test"),
        }));

        settings_ = test::fakeServiceSettings(slack_.base(), microsoft_.base(), atlassian_.base());

        dataDir_ = host::Host::defaultConfigDir();
        ASSERT_FALSE(dataDir_.isEmpty());
        ASSERT_TRUE(dataDir_.startsWith(qEnvironmentVariable("TIDELOOM_TEST_SCRATCH")))
            << "the data directory must be the scratch one: " << dataDir_.toStdString();
        ASSERT_FALSE(QFileInfo::exists(dataDir_)) << "the data directory is not empty";
    }

    Json slackMatches(bool withSnoozed) const {
        Json matches = Json::array({
            slack_.match(kS1, "<@U0SELF> can you review the launch notes before noon?", "C0LAUNCH",
                         "launch", "U0PRIYA", std::string("priya.raman")),
            // A reply as search answers it: its thread only in its permalink.
            slack_.match(kS3, "<@U0SELF> <@U0PRIYA> prefers the muted one", "C0DESIGN", "design",
                         "U0MARK", std::string("mark.chen"), std::string(kS2), false),
            slack_.match(kS2, "<@U0SELF> which palette did we pick for the map?", "C0DESIGN",
                         "design", "U0MARK", std::string("mark.chen"), std::string(kS2)),
        });
        if (withSnoozed)
            matches.push_back(slack_.match(kS4, "<@U0SELF> lunch on Friday?", "C0RANDOM", "random",
                                           "U0SAM", std::string("sam")));
        return matches;
    }

    // One run of the application: run() as the executable calls it, with `script` acting on
    // the window from inside the event loop and then choosing Quit in the tray menu.
    int runApplication(std::function<void(host::Host &, WindowDriver &)> script) {
        host::RunOptions options;
        options.hostOptions.openerBases =
            std::vector<std::string>{slack_.base(), microsoft_.base(), atlassian_.base()};
        options.onHostBuilt = [this](host::Host &host) {
            host.opener().setLauncher(browser_.launcher());
        };
        options.serviceSettings = settings_;
        options.onStarted = [script](host::Host &host, QQuickWindow &window) {
            QTimer::singleShot(0, &window, [&host, &window, script] {
                WindowDriver driver(window);
                if (test::waitUntil([&] { return window.isExposed(); }))
                    script(host, driver);
                else
                    ADD_FAILURE() << "the window never showed";
                host::Tray::onMenuItem(QStringLiteral("quit"));
            });
        };
        char name[] = "tideloom";
        char *argv[] = {name, nullptr};
        int argc = 1;
        return host::run(argc, argv, options);
    }

    // Runs named steps in order, stopping at the first one that fails fatally, and says which
    // passed.
    void steps(std::vector<std::pair<const char *, std::function<void()>>> list) {
        for (auto &[name, step] : list) {
            SCOPED_TRACE(name);
            const int failedBefore = failures();
            step();
            const bool passed = !HasFatalFailure() && failures() == failedBefore;
            std::printf("[ step ] %-48s %s\n", name, passed ? "passed" : "FAILED");
            std::fflush(stdout);
            if (HasFatalFailure())
                return;
        }
    }
    static int failures() {
        const auto *result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int failed = 0;
        for (int i = 0; i < result->total_part_count(); ++i)
            failed += result->GetTestPartResult(i).failed() ? 1 : 0;
        return failed;
    }

    QString dbPath() const { return QDir(dataDir_).filePath(QStringLiteral("tideloom.db")); }
    std::vector<Row> query(const std::string &sql) const { return queryFile(dbPath(), sql); }

    // id → status of every stored mention.
    std::map<std::string, std::string> storedStatuses() const {
        std::map<std::string, std::string> statuses;
        for (const Row &row : query("SELECT id, status FROM mentions"))
            statuses[*row.at("id")] = row.at("status").value_or("<null>");
        return statuses;
    }
    // id → updated_at of every stored mention.
    std::map<std::string, std::string> updatedAt() const {
        std::map<std::string, std::string> times;
        for (const Row &row : query("SELECT id, updated_at FROM mentions"))
            times[*row.at("id")] = row.at("updated_at").value_or("");
        return times;
    }
    std::optional<std::string> preference(const std::string &key) const {
        for (const Row &row : query("SELECT key, value FROM preferences")) {
            if (row.at("key") == key)
                return row.at("value");
        }
        return std::nullopt;
    }
    std::optional<Row> connection(const std::string &connectorId) const {
        for (const Row &row : query("SELECT * FROM connections")) {
            if (row.at("connector_id") == connectorId)
                return row;
        }
        return std::nullopt;
    }

    // Connects one source from its Settings row and checks the row, the stored connection and
    // the browser's visit.
    void connectSource(WindowDriver &driver, const std::string &connectorId,
                       const QString &connectedAs) {
        QQuickItem *row =
            driver.waitFor(QStringLiteral("sourceRow_") + QString::fromStdString(connectorId));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(
            driver.waitText(QStringLiteral("statusText"), QStringLiteral("Not connected"), row));
        EXPECT_EQ(driver.text(QStringLiteral("sourceButtonLabel"), row), QStringLiteral("Connect"));
        const std::size_t opened = browser_.openedUrls().size();
        ASSERT_TRUE(driver.click(QStringLiteral("sourceButton"), row));
        ASSERT_TRUE(driver.waitText(QStringLiteral("statusText"),
                                    QStringLiteral("Connected as ") + connectedAs, row));
        EXPECT_EQ(driver.text(QStringLiteral("sourceButtonLabel"), row),
                  QStringLiteral("Disconnect"));
        EXPECT_EQ(driver.find(QStringLiteral("sourceError"), row), nullptr);
        EXPECT_EQ(browser_.openedUrls().size(), opened + 1);

        const auto stored = connection(connectorId);
        ASSERT_TRUE(stored.has_value()) << "no connection row for " << connectorId;
        EXPECT_EQ(stored->at("provider"), connectorId);
        EXPECT_EQ(stored->at("connected_as"), connectedAs.toStdString());
        EXPECT_EQ(stored->at("status"), "connected");
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                .match(QString::fromStdString(stored->at("connected_at").value_or("")))
                .hasMatch())
            << stored->at("connected_at").value_or("<null>");
    }

    // The cards Triage draws, as mention ids, among those the test knows.
    std::vector<QString> triageCards(WindowDriver &driver) const {
        std::vector<QString> shown;
        for (const QString &id : allMentionIds()) {
            if (driver.find(card(id)))
                shown.push_back(id);
        }
        return shown;
    }
    static std::vector<QString> allMentionIds() {
        return {slackId(kS1),   slackId(kS2),   slackId(kS3),  slackId(kS4),
                outlookId(kO1), outlookId(kO2), outlookId(kO3)};
    }

    // Opens a card's detail panel and checks it shows that mention.
    QQuickItem *openPanel(WindowDriver &driver, const QString &mentionId, const QString &title) {
        if (!driver.click(card(mentionId)))
            return nullptr;
        QQuickItem *panel = driver.waitFor(QStringLiteral("detailPanel"));
        if (panel)
            driver.waitText(QStringLiteral("panelTitle"), title, panel);
        return panel;
    }

    // Waits until the stored status of a mention reads `status`.
    void waitStatus(const QString &mentionId, const std::string &status) {
        const bool stored = test::waitUntil([&] {
            const auto statuses = storedStatuses();
            const auto it = statuses.find(mentionId.toStdString());
            return it != statuses.end() && it->second == status;
        });
        EXPECT_TRUE(stored) << mentionId.toStdString() << " is not stored as " << status;
    }

    void expectMapOfTheWaiting(WindowDriver &driver) {
        QQuickItem *hub = driver.waitFor(mapCard(slackId(kS2)));
        QQuickItem *member = driver.waitFor(mapCard(slackId(kS3)));
        QQuickItem *loose = driver.waitFor(mapCard(outlookId(kO2)));
        ASSERT_TRUE(hub && member && loose);
        // The older message of the thread is its hub; the later one hangs under it.
        EXPECT_TRUE(hub->property("hub").toBool());
        EXPECT_FALSE(hub->property("dashed").toBool());
        EXPECT_FALSE(member->property("hub").toBool());
        EXPECT_FALSE(member->property("dashed").toBool());
        QQuickItem *group = test::ancestorNamed(hub, QStringLiteral("threadGroup"));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(test::ancestorNamed(member, QStringLiteral("threadGroup")), group);
        EXPECT_NE(test::ancestorNamed(member, QStringLiteral("threadMembers")), nullptr);
        EXPECT_EQ(test::ancestorNamed(loose, QStringLiteral("threadGroup")), nullptr);
        EXPECT_TRUE(loose->property("dashed").toBool());
        EXPECT_EQ(driver.text(QStringLiteral("mapCardTitle"), hub), QStringLiteral("#design"));
        // Answered, snoozed and dismissed mentions are not on the board.
        for (const QString &gone : {slackId(kS1), slackId(kS4), outlookId(kO1), outlookId(kO3)})
            EXPECT_EQ(driver.find(mapCard(gone)), nullptr) << gone.toStdString();
        EXPECT_NE(driver.find(QStringLiteral("mapLegend")), nullptr);
        EXPECT_EQ(driver.find(QStringLiteral("mapEmpty")), nullptr);
    }

    // The token records are still those the sign-ins stored.
    void expectTokensKept(host::Host &host) {
        for (const char *connector : {"slack", "outlook", "jira"})
            EXPECT_EQ(test::tokenRecord(host, connector), tokens_[connector]) << connector;
    }

    void expectSidebarSources(WindowDriver &driver) {
        ASSERT_NE(driver.waitFor(QStringLiteral("sourcesSection")), nullptr);
        for (const auto &[id, name] : std::vector<std::pair<QString, QString>>{
                 {"slack", "Slack"}, {"outlook", "Outlook"}, {"jira", "Jira & Confluence"}}) {
            QQuickItem *source = driver.waitFor(QStringLiteral("source_") + id);
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(driver.text(QStringLiteral("sidebarSourceName"), source), name);
        }
    }

    // Every secret the fake services handed out.
    std::vector<std::string> handedOutSecrets() const {
        std::vector<std::string> secrets;
        for (const fakes::FakeServer *fake :
             std::initializer_list<const fakes::FakeServer *>{&slack_, &microsoft_, &atlassian_}) {
            for (const std::string &secret : fake->handedOutSecrets())
                secrets.push_back(secret);
        }
        return secrets;
    }

    // Fails for every handed-out secret that `content` (named `place`) holds.
    void expectNoSecretIn(const std::string &place, const QByteArray &content) const {
        for (const std::string &secret : handedOutSecrets())
            EXPECT_EQ(content.indexOf(QByteArray::fromStdString(secret)), -1)
                << place << " holds the secret " << secret;
    }

    std::optional<StderrCapture> stderr_;
    // Fakes first, so that they outlive the application runs that talk to them.
    fakes::FakeNotifications notifications_;
    fakes::FakeSlack slack_;
    fakes::FakeMicrosoft microsoft_;
    fakes::FakeAtlassian atlassian_;
    fakes::FakeBrowser browser_;
    ui::ServiceSettings settings_;
    QString dataDir_;
    // What the first run stored in the keychain and the database, to find again.
    std::map<std::string, Json> tokens_;
    std::map<std::string, std::string> statusesAtQuit_;
    std::map<std::string, std::string> updatedAtQuit_;
};

TEST_F(Application, UsedLikeAPersonAndStartedAgainFindsEverythingAsItWas) {
    const int firstExit = runApplication([this](host::Host &host, WindowDriver &driver) {
        steps({
            {"first start shows the name prompt",
             [&] {
                 ASSERT_NE(driver.waitFor(QStringLiteral("nameField")), nullptr);
                 EXPECT_EQ(driver.find(QStringLiteral("sidebar")), nullptr);
                 EXPECT_EQ(driver.text(QStringLiteral("continueLabel")),
                           QStringLiteral("Continue"));
                 // The first load created the file with its tables; nothing is stored yet.
                 ASSERT_TRUE(QFileInfo::exists(dbPath()));
                 EXPECT_TRUE(query("SELECT * FROM mentions").empty());
                 EXPECT_TRUE(query("SELECT * FROM connections").empty());
                 EXPECT_EQ(preference("userName"), std::nullopt);
                 for (const char *connector : {"slack", "outlook", "jira"})
                     EXPECT_TRUE(test::tokenRecord(host, connector).is_null()) << connector;
                 // With nothing connected the start-up sync asks no service for items.
                 EXPECT_TRUE(slack_.requests(fakes::FakeSlack::kSearch).empty());
                 EXPECT_TRUE(microsoft_.requests(fakes::FakeMicrosoft::kInbox).empty());
             }},
            {"give a name",
             [&] {
                 ASSERT_TRUE(driver.click(QStringLiteral("nameField")));
                 driver.type(QStringLiteral("  Robin Park "));
                 driver.press(Qt::Key_Return);
                 ASSERT_NE(driver.waitFor(QStringLiteral("triageHeading")), nullptr);
                 EXPECT_TRUE(driver.text(QStringLiteral("triageHeading"))
                                 .endsWith(QStringLiteral(", Robin Park")))
                     << driver.text(QStringLiteral("triageHeading")).toStdString();
                 EXPECT_EQ(driver.find(QStringLiteral("nameField")), nullptr);
                 EXPECT_TRUE(
                     driver.waitText(QStringLiteral("userLabel"), QStringLiteral("Robin Park")));
                 EXPECT_EQ(driver.text(QStringLiteral("avatarInitials")), QStringLiteral("RP"));
                 EXPECT_EQ(driver.text(QStringLiteral("triageCountLine")),
                           QStringLiteral("0 things are waiting for you."));
                 EXPECT_NE(driver.find(QStringLiteral("triageEmpty")), nullptr);
                 EXPECT_EQ(preference("userName"), "Robin Park");
             }},
            {"connect Slack, Outlook and Jira & Confluence in Settings",
             [&] {
                 ASSERT_TRUE(driver.click(QStringLiteral("navSettings")));
                 ASSERT_NE(driver.waitFor(QStringLiteral("settingsView")), nullptr);

                 ASSERT_NO_FATAL_FAILURE(
                     connectSource(driver, "slack", QStringLiteral("Fake Workspace")));
                 const Json slackToken = test::tokenRecord(host, "slack");
                 ASSERT_TRUE(slackToken.is_object()) << slackToken.dump();
                 EXPECT_EQ(slackToken.value("userId", ""), "U0SELF");
                 EXPECT_EQ(slackToken.value("teamId", ""), "T0FAKE");
                 EXPECT_EQ(slackToken.value("accessToken", "").rfind("xoxp-fake-user-", 0), 0u);
                 tokens_["slack"] = slackToken;

                 ASSERT_NO_FATAL_FAILURE(
                     connectSource(driver, "outlook", QStringLiteral("ada@example.test")));
                 const Json outlookToken = test::tokenRecord(host, "outlook");
                 ASSERT_TRUE(outlookToken.is_object()) << outlookToken.dump();
                 ASSERT_FALSE(microsoft_.issuedAccessTokens().empty());
                 EXPECT_EQ(outlookToken.value("accessToken", ""),
                           microsoft_.issuedAccessTokens().back());
                 EXPECT_EQ(outlookToken.value("refreshToken", ""), "ms-refresh-1");
                 EXPECT_EQ(outlookToken.value("accountEmail", ""), "ada@example.test");
                 EXPECT_TRUE(outlookToken.contains("expiresAt"));
                 tokens_["outlook"] = outlookToken;

                 ASSERT_NO_FATAL_FAILURE(
                     connectSource(driver, "jira", QStringLiteral("Acme Jira")));
                 const Json jiraToken = test::tokenRecord(host, "jira");
                 ASSERT_TRUE(jiraToken.is_object()) << jiraToken.dump();
                 EXPECT_EQ(jiraToken.value("cloudId", ""), "cloud-acme");
                 EXPECT_EQ(jiraToken.value("siteName", ""), "Acme Jira");
                 EXPECT_EQ(jiraToken.value("refreshToken", ""), "atl-refresh-1");
                 tokens_["jira"] = jiraToken;

                 // Every sign-in came back to the loopback listener with its page.
                 const auto visits = browser_.visits();
                 ASSERT_EQ(visits.size(), 3u);
                 for (const auto &visit : visits)
                     EXPECT_EQ(visit.status, 200) << visit.authorizeUrl;
                 // Connecting stores no items, and the sidebar learns of the sources only at
                 // its next reload.
                 EXPECT_TRUE(query("SELECT * FROM mentions").empty());
                 EXPECT_EQ(driver.find(QStringLiteral("sourcesSection")), nullptr);
             }},
            {"select Triage and see the services' items as cards",
             [&] {
                 ASSERT_TRUE(driver.click(QStringLiteral("navTriage")));
                 for (const QString &id : allMentionIds())
                     ASSERT_NE(driver.waitFor(card(id)), nullptr);
                 EXPECT_TRUE(driver.waitText(QStringLiteral("triageCountLine"),
                                             QStringLiteral("7 things are waiting for you.")));
                 EXPECT_NE(driver.find(QStringLiteral("sectionHeader_today")), nullptr);
                 EXPECT_EQ(driver.find(QStringLiteral("triageEmpty")), nullptr);

                 QQuickItem *first = driver.find(card(slackId(kS1)));
                 EXPECT_EQ(driver.text(QStringLiteral("cardTitle"), first),
                           QStringLiteral("#launch"));
                 EXPECT_TRUE(driver.text(QStringLiteral("cardAuthor"), first)
                                 .contains(QStringLiteral("priya.raman")));
                 EXPECT_EQ(driver.text(QStringLiteral("cardSnippet"), first),
                           QStringLiteral("@you can you review the launch notes before noon?"));
                 // Another user's id in a text reads as their name.
                 EXPECT_EQ(
                     driver.text(QStringLiteral("cardSnippet"), driver.find(card(slackId(kS3)))),
                     QStringLiteral("@you @Priya Raman prefers the muted one"));
                 QQuickItem *mail = driver.find(card(outlookId(kO3)));
                 EXPECT_EQ(driver.text(QStringLiteral("cardTitle"), mail),
                           QStringLiteral("Contract renewal"));
                 EXPECT_TRUE(driver.text(QStringLiteral("cardAuthor"), mail)
                                 .contains(QStringLiteral("sam@example.test")));

                 expectSidebarSources(driver);

                 const auto statuses = storedStatuses();
                 EXPECT_EQ(statuses.size(), 7u);
                 for (const QString &id : allMentionIds())
                     EXPECT_EQ(statuses.count(id.toStdString()) ? statuses.at(id.toStdString())
                                                                : "",
                               "new")
                         << id.toStdString();
                 const auto thread = query("SELECT id FROM mentions WHERE thread_id = "
                                           "'slack-C0DESIGN-1717230000.000200'");
                 EXPECT_EQ(thread.size(), 2u);
                 // The searches carried the tokens from the keychain.
                 const auto searches = slack_.requests(fakes::FakeSlack::kSearch);
                 ASSERT_FALSE(searches.empty());
                 EXPECT_EQ(searches.back().bearerToken(),
                           tokens_["slack"].value("accessToken", ""));
                 EXPECT_EQ(searches.back().param("query"), "<@U0SELF>");
                 // Items a Triage selection brings are never announced.
                 EXPECT_TRUE(notifications_.received().empty());
                 expectTokensKept(host);
             }},
            {"open a Slack mention and send a reply",
             [&] {
                 QQuickItem *panel = openPanel(driver, slackId(kS1), QStringLiteral("#launch"));
                 ASSERT_NE(panel, nullptr);
                 EXPECT_EQ(driver.text(QStringLiteral("panelAuthor"), panel),
                           QStringLiteral("priya.raman"));
                 EXPECT_EQ(driver.text(QStringLiteral("panelMessage"), panel),
                           QStringLiteral("@you can you review the launch notes before noon?"));
                 // "Open in Slack" hands the message's own address to the browser.
                 const auto address = query("SELECT url FROM mentions WHERE id = '" +
                                            slackId(kS1).toStdString() + "'");
                 ASSERT_EQ(address.size(), 1u);
                 ASSERT_TRUE(address[0].at("url").has_value());
                 const std::size_t opened = browser_.openedUrls().size();
                 ASSERT_TRUE(driver.click(QStringLiteral("openAtSourceButton"), panel));
                 ASSERT_TRUE(
                     test::waitUntil([&] { return browser_.openedUrls().size() == opened + 1; }));
                 EXPECT_EQ(browser_.openedUrls().back(), *address[0].at("url"));
                 ASSERT_TRUE(driver.click(QStringLiteral("replyBox"), panel));
                 driver.type(QStringLiteral("Yes, notes by 11:30."));
                 ASSERT_TRUE(driver.click(QStringLiteral("sendButton"), panel));

                 ASSERT_TRUE(test::waitUntil(
                     [&] { return !slack_.requests(fakes::FakeSlack::kPostMessage).empty(); }));
                 const auto posts = slack_.requests(fakes::FakeSlack::kPostMessage);
                 ASSERT_EQ(posts.size(), 1u);
                 EXPECT_EQ(posts[0].json.value("channel", ""), "C0LAUNCH");
                 // Not in a thread: the reply starts one under the message itself.
                 EXPECT_EQ(posts[0].json.value("thread_ts", ""), kS1);
                 EXPECT_EQ(posts[0].json.value("text", ""), "Yes, notes by 11:30.");
                 EXPECT_EQ(posts[0].bearerToken(), tokens_["slack"].value("accessToken", ""));

                 EXPECT_TRUE(driver.waitGone(QStringLiteral("detailPanel")));
                 EXPECT_TRUE(driver.waitGone(card(slackId(kS1))));
                 waitStatus(slackId(kS1), "done");
                 EXPECT_TRUE(driver.waitText(QStringLiteral("triageCountLine"),
                                             QStringLiteral("6 things are waiting for you.")));
                 expectTokensKept(host);
             }},
            {"reply to an Outlook mail",
             [&] {
                 QQuickItem *panel =
                     openPanel(driver, outlookId(kO3), QStringLiteral("Contract renewal"));
                 ASSERT_NE(panel, nullptr);
                 ASSERT_TRUE(driver.click(QStringLiteral("replyBox"), panel));
                 driver.type(QStringLiteral("Signed, thanks."));
                 ASSERT_TRUE(driver.click(QStringLiteral("sendButton"), panel));
                 ASSERT_TRUE(test::waitUntil([&] {
                     for (const auto &request : microsoft_.requests()) {
                         if (request.method == "POST" &&
                             request.path.find("/reply") != std::string::npos)
                             return true;
                     }
                     return false;
                 }));
                 std::vector<fakes::RecordedRequest> replies;
                 for (const auto &request : microsoft_.requests()) {
                     if (request.method == "POST" &&
                         request.path.find("/reply") != std::string::npos)
                         replies.push_back(request);
                 }
                 ASSERT_EQ(replies.size(), 1u);
                 EXPECT_EQ(replies[0].target, "/v1.0/me/messages/AAMkAGI1%2Frenewal%3D/reply");
                 EXPECT_EQ(replies[0].json.value("comment", ""), "Signed, thanks.");
                 EXPECT_TRUE(driver.waitGone(card(outlookId(kO3))));
                 waitStatus(outlookId(kO3), "done");
                 expectTokensKept(host);
             }},
            {"snooze one and dismiss another",
             [&] {
                 QQuickItem *panel = openPanel(driver, slackId(kS4), QStringLiteral("#random"));
                 ASSERT_NE(panel, nullptr);
                 ASSERT_TRUE(driver.click(QStringLiteral("snoozeLink"), panel));
                 EXPECT_TRUE(driver.waitGone(card(slackId(kS4))));
                 waitStatus(slackId(kS4), "snoozed");
                 EXPECT_TRUE(driver.waitGone(QStringLiteral("detailPanel")));

                 panel = openPanel(driver, outlookId(kO1), QStringLiteral("Quarterly budget"));
                 ASSERT_NE(panel, nullptr);
                 ASSERT_TRUE(driver.click(QStringLiteral("dismissLink"), panel));
                 EXPECT_TRUE(driver.waitGone(card(outlookId(kO1))));
                 waitStatus(outlookId(kO1), "done");

                 EXPECT_TRUE(driver.waitText(QStringLiteral("triageCountLine"),
                                             QStringLiteral("3 things are waiting for you.")));
                 const std::vector<QString> waiting = {slackId(kS2), slackId(kS3), outlookId(kO2)};
                 EXPECT_EQ(triageCards(driver), waiting);
                 // Newest first: the thread's reply, its first message, then the mail.
                 const auto top = [&](const QString &id) {
                     QQuickItem *item = driver.find(card(id));
                     return item ? item->mapToScene(QPointF(0, 0)).y() : -1.0;
                 };
                 EXPECT_LT(top(slackId(kS3)), top(slackId(kS2)));
                 EXPECT_LT(top(slackId(kS2)), top(outlookId(kO2)));
                 // Nothing else was sent anywhere.
                 EXPECT_EQ(slack_.requests(fakes::FakeSlack::kPostMessage).size(), 1u);
                 expectTokensKept(host);
             }},
            {"see the two-message thread grouped on the Map",
             [&] {
                 ASSERT_TRUE(driver.click(QStringLiteral("navMap")));
                 ASSERT_NE(driver.waitFor(QStringLiteral("mapTitle")), nullptr);
                 const auto before = storedStatuses();
                 expectMapOfTheWaiting(driver);
                 // Looking changes nothing.
                 EXPECT_EQ(storedStatuses(), before);
                 expectTokensKept(host);
             }},
            {"no token shows in any text of the window",
             [&] {
                 QStringList texts;
                 collectTexts(driver.window().contentItem(), texts);
                 ASSERT_FALSE(texts.isEmpty());
                 expectNoSecretIn("the window's texts", texts.join(QLatin1Char('\n')).toUtf8());
             }},
        });
        statusesAtQuit_ = storedStatuses();
        updatedAtQuit_ = updatedAt();
        // The snoozed message has since dropped out of Slack's most recent matches. (One that
        // the search still returned would come back as new at the next sync.)
        slack_.setMatches(slackMatches(false));
    });
    EXPECT_EQ(firstExit, 0);
    if (HasFatalFailure())
        return;

    // Quit closed everything: another program reads the file as the application left it.
    const std::map<std::string, std::string> expected = {
        {slackId(kS1).toStdString(), "done"},   {slackId(kS2).toStdString(), "new"},
        {slackId(kS3).toStdString(), "new"},    {slackId(kS4).toStdString(), "snoozed"},
        {outlookId(kO1).toStdString(), "done"}, {outlookId(kO2).toStdString(), "new"},
        {outlookId(kO3).toStdString(), "done"},
    };
    EXPECT_EQ(statusesAtQuit_, expected);
    EXPECT_EQ(storedStatuses(), expected);
    EXPECT_EQ(preference("userName"), "Robin Park");
    const std::size_t searchesBefore = slack_.requests(fakes::FakeSlack::kSearch).size();
    const std::size_t inboxBefore = microsoft_.requests(fakes::FakeMicrosoft::kInbox).size();
    const std::size_t browserBefore = browser_.openedUrls().size();

    const int secondExit = runApplication([&](host::Host &host, WindowDriver &driver) {
        steps({
            {"start again: the name is known, no prompt",
             [&] {
                 ASSERT_NE(driver.waitFor(QStringLiteral("triageHeading")), nullptr);
                 EXPECT_TRUE(driver.text(QStringLiteral("triageHeading"))
                                 .endsWith(QStringLiteral(", Robin Park")));
                 EXPECT_EQ(driver.find(QStringLiteral("nameField")), nullptr);
                 EXPECT_EQ(driver.text(QStringLiteral("userLabel")), QStringLiteral("Robin Park"));
             }},
            {"start again: the tokens are still in the keychain", [&] { expectTokensKept(host); }},
            {"start again: the start-up sync keeps what the user did",
             [&] {
                 // The start-up sync asks both services again with the stored tokens.
                 ASSERT_TRUE(test::waitUntil([&] {
                     return slack_.requests(fakes::FakeSlack::kSearch).size() > searchesBefore &&
                            microsoft_.requests(fakes::FakeMicrosoft::kInbox).size() > inboxBefore;
                 }));
                 // Its writes land: every item the services still return is stored again at
                 // this sync's time (the answered, the dismissed and the waiting alike).
                 const std::vector<QString> returned = {slackId(kS1),   slackId(kS2),
                                                        slackId(kS3),   outlookId(kO1),
                                                        outlookId(kO2), outlookId(kO3)};
                 ASSERT_TRUE(test::waitUntil([&] {
                     const auto now = updatedAt();
                     for (const QString &id : returned) {
                         const auto it = now.find(id.toStdString());
                         if (it == now.end() || it->second <= updatedAtQuit_[id.toStdString()])
                             return false;
                     }
                     return true;
                 }));
                 EXPECT_EQ(storedStatuses(), statusesAtQuit_);
                 EXPECT_TRUE(driver.waitText(QStringLiteral("triageCountLine"),
                                             QStringLiteral("3 things are waiting for you.")));
                 const std::vector<QString> waiting = {slackId(kS2), slackId(kS3), outlookId(kO2)};
                 EXPECT_TRUE(test::waitUntil([&] { return triageCards(driver) == waiting; }));
                 EXPECT_EQ(triageCards(driver), waiting);
                 EXPECT_TRUE(notifications_.received().empty());
             }},
            {"start again: the sources are connected",
             [&] {
                 expectSidebarSources(driver);
                 ASSERT_TRUE(driver.click(QStringLiteral("navSettings")));
                 for (const auto &[id, as] :
                      std::vector<std::pair<QString, QString>>{{"slack", "Fake Workspace"},
                                                               {"outlook", "ada@example.test"},
                                                               {"jira", "Acme Jira"}}) {
                     QQuickItem *row = driver.waitFor(QStringLiteral("sourceRow_") + id);
                     ASSERT_NE(row, nullptr);
                     EXPECT_TRUE(driver.waitText(QStringLiteral("statusText"),
                                                 QStringLiteral("Connected as ") + as, row));
                 }
                 // No sign-in was needed.
                 EXPECT_EQ(browser_.openedUrls().size(), browserBefore);
             }},
            {"start again: the Map groups the thread",
             [&] {
                 ASSERT_TRUE(driver.click(QStringLiteral("navMap")));
                 expectMapOfTheWaiting(driver);
             }},
        });
    });
    EXPECT_EQ(secondExit, 0);
    EXPECT_EQ(storedStatuses(), expected);

    // After connecting, syncing and replying, the secrets the services handed out are in the
    // keychain only: not in any file under the scratch home (the data folder, the settings,
    // caches; the keychain's own files aside), not in what the application logged, not in
    // this process's arguments or environment, and not in the addresses given to the browser.
    const std::vector<std::string> secrets = handedOutSecrets();
    // Slack's token, Microsoft's access, refresh and id tokens, Atlassian's two.
    ASSERT_GE(secrets.size(), 6u);
    stderr_->restore();
    expectNoSecretIn("standard error", stderr_->text());
    const QString keyrings = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("keyrings");
    int scanned = 0;
    QDirIterator files(qEnvironmentVariable("TIDELOOM_TEST_SCRATCH"),
                       QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.startsWith(keyrings + QLatin1Char('/')))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        expectNoSecretIn(path.toStdString(), file.readAll());
        ++scanned;
    }
    // The database (with its journal, if any) at least.
    EXPECT_GE(scanned, 1);
    EXPECT_TRUE(QFileInfo::exists(dbPath()));
    for (const char *own : {"/proc/self/cmdline", "/proc/self/environ"}) {
        QFile file(QString::fromLatin1(own));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << own;
        expectNoSecretIn(own, file.readAll());
    }
    for (const std::string &url : browser_.openedUrls())
        expectNoSecretIn("the browser's address " + url, QByteArray::fromStdString(url));
}

} // namespace
