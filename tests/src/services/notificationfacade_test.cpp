/*
 * Drives NotificationFacade through the shared command transport, first against a scripted
 * transport that records commands and answers from the event loop, then against the real host with
 * a fake notification daemon. Constructing a facade already sends the is_permission_granted
 * question, so its answer has to be scripted before the facade is made. The settled permission
 * shows only once the event loop has turned. The transport is set before a facade exists and put
 * back to null at the end of each test.
 */
#include "src/host/host.h"
#include "src/host/hostbridge.h"
#include "tests/fakes/fakenotifications.h"
#include "tests/support/testsupport.h"
#include "ui/bridge/commandbridge.h"
#include "ui/bridge/notificationfacade.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

using tideloom::ui::CommandError;
using tideloom::ui::CommandTransport;
using tideloom::ui::Json;
using tideloom::ui::NotificationFacade;

namespace {

// A host stand-in: answers each command with a scripted value or error, later, from the event
// loop (as the real host answers from its workers), and records what it was sent.
class ScriptedHost : public CommandTransport {
  public:
    struct Answer {
        bool ok = true;
        Json value;
        std::string error;
    };
    // Looked up by command name when the command is invoked and copied then, so a later change
    // affects only later commands.
    std::map<std::string, Answer> answers;
    // Filled inside invoke, before any answer is given, so a test can check it right after the
    // call without waiting.
    std::vector<std::pair<std::string, Json>> sent;
    // Counts answers handed over, not commands received. It is raised just before done runs, and
    // the facade may need a further turn of the event loop to act on the answer.
    int answered = 0;

    void invoke(const std::string &name, const Json &args, Done done) override {
        sent.emplace_back(name, args);
        const auto it = answers.find(name);
        const Answer answer =
            it != answers.end() ? it->second : Answer{false, nullptr, "Command not scripted"};
        // The zero timer makes done run from the event loop and not inside invoke. The answer and
        // done are captured by copy because the locals are gone by then, and Qt cancels the call
        // if context_ is destroyed first.
        QTimer::singleShot(0, &context_, [this, answer, done] {
            ++answered;
            done(answer.ok, answer.value, answer.error);
        });
    }

  private:
    // Answers still pending when a test ends die with the stand-in.
    QObject context_;
};

class Facade : public ::testing::Test {
  protected:
    void SetUp() override { tideloom::ui::setCommandTransport(&host); }
    void TearDown() override { tideloom::ui::setCommandTransport(nullptr); }

    // The fixture's members outlive TearDown, so the transport is already cleared when this object
    // is destroyed.
    ScriptedHost host;
};

TEST_F(Facade, PermissionStartsDefaultAndIsSettledByTheHost) {
    struct Case {
        const char *name;
        ScriptedHost::Answer granted;
        QString settled;
    };
    const std::vector<Case> cases = {
        {"true", {true, true, {}}, QStringLiteral("granted")},
        {"false", {true, false, {}}, QStringLiteral("denied")},
        {"null: undecided", {true, nullptr, {}}, QStringLiteral("default")},
        {"the host fails", {false, nullptr, "boom"}, QStringLiteral("default")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.answers["plugin:notification|is_permission_granted"] = c.granted;
        // The loop shares one host, so the count and the record start afresh; the checks for
        // exactly one command and one answer then concern this round's facade alone.
        host.answered = 0;
        host.sent.clear();
        NotificationFacade facade;
        EXPECT_EQ(facade.permission(), QStringLiteral("default"));
        // The constructor has sent the question by now, but its answer waits for the event loop,
        // which is why the permission above still reads default.
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].first, "plugin:notification|is_permission_granted");
        ASSERT_TRUE(tideloom::test::waitUntil([&] { return host.answered == 1; }));
        // The answer resumes the facade through the event loop after the host has answered.
        QCoreApplication::processEvents();
        EXPECT_EQ(facade.permission(), c.settled);
    }
}

TEST_F(Facade, PermissionCannotBeSetFromOutside) {
    NotificationFacade facade;
    const QMetaObject *meta = facade.metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty("permission"));
    // indexOfProperty gives -1 for an unknown name and that yields an invalid property, so this
    // check keeps a missing property from passing as a read-only one below.
    ASSERT_TRUE(property.isValid());
    EXPECT_FALSE(property.isWritable());
    EXPECT_FALSE(facade.setProperty("permission", QStringLiteral("denied")));
    EXPECT_EQ(facade.permission(), QStringLiteral("default"));
}

TEST_F(Facade, RequestPermissionResolvesToTheAnswerAndSettlesTheState) {
    struct Case {
        std::string answer;
        QString state;
    };
    // The caller gets the host's word unchanged, while the state knows only granted, denied and
    // default: "prompt-with-rationale" is returned as it is but leaves the permission at default.
    const std::vector<Case> cases = {
        {"granted", QStringLiteral("granted")},
        {"denied", QStringLiteral("denied")},
        {"prompt", QStringLiteral("default")},
        {"prompt-with-rationale", QStringLiteral("default")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // The initial question stays unanswered in effect: undecided.
        host.answers["plugin:notification|is_permission_granted"] = {true, nullptr, {}};
        host.answers["plugin:notification|request_permission"] = {true, c.answer, {}};
        NotificationFacade facade;
        const QString result = tideloom::test::await(facade.requestPermission());
        EXPECT_EQ(result, QString::fromStdString(c.answer));
        EXPECT_EQ(facade.permission(), c.state);
        // The last entry is the one to check, since the constructor's own question was sent before
        // it.
        EXPECT_EQ(host.sent.back().first, "plugin:notification|request_permission");
        EXPECT_EQ(host.sent.back().second, Json::object());
    }
}

TEST_F(Facade, RequestPermissionFailureIsThrownAndLeavesTheState) {
    // Denied is used as the settled state because it differs from the initial default, so a failed
    // request that reset the permission would be noticed.
    host.answers["plugin:notification|is_permission_granted"] = {true, false, {}};
    host.answers["plugin:notification|request_permission"] = {false, nullptr, "no prompt"};
    NotificationFacade facade;
    // Attached before the event loop turns, so the change from default to denied cannot slip by
    // ahead of the wait.
    QSignalSpy changed(&facade, &NotificationFacade::permissionChanged);
    ASSERT_TRUE(changed.wait());
    ASSERT_EQ(facade.permission(), QStringLiteral("denied"));
    try {
        tideloom::test::await(facade.requestPermission());
        ADD_FAILURE() << "no error";
    } catch (const CommandError &error) {
        EXPECT_EQ(std::string(error.what()), "no prompt");
    }
    EXPECT_EQ(facade.permission(), QStringLiteral("denied"));
}

TEST_F(Facade, NotifySendsTheOptionsWithTheTitleArgument) {
    struct Case {
        const char *name;
        Json options;
        Json sentOptions;
    };
    const std::vector<Case> cases = {
        {"title and body", {{"body", "B"}}, {{"title", "T"}, {"body", "B"}}},
        {"the argument wins over the options' title",
         {{"title", "other"}, {"body", "B"}},
         {{"title", "T"}, {"body", "B"}}},
        {"no options", Json::object(), {{"title", "T"}}},
        {"options that are not an object", nullptr, {{"title", "T"}}},
        {"further keys travel along", {{"icon", "bell"}}, {{"title", "T"}, {"icon", "bell"}}},
    };
    host.answers["plugin:notification|is_permission_granted"] = {true, true, {}};
    // Failures of notify are never reported; this one must vanish without a trace.
    host.answers["plugin:notification|notify"] = {false, nullptr, "posting failed"};
    NotificationFacade facade;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the constructor's question in the first round and the previous case's notify in
        // later ones, leaving one command to check.
        host.sent.clear();
        facade.notify(QStringLiteral("T"), c.options);
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].first, "plugin:notification|notify");
        EXPECT_EQ(host.sent[0].second, Json({{"options", c.sentOptions}}));
    }
    // The failing answers are delivered while this waits. The count is a lower bound, since the
    // answer to the constructor's permission question raises it too.
    const int expected = host.answered + static_cast<int>(cases.size());
    EXPECT_TRUE(tideloom::test::waitUntil([&] { return host.answered >= expected; }));
}

TEST_F(Facade, AnswersForADestroyedFacadeAreDropped) {
    host.answers["plugin:notification|is_permission_granted"] = {true, true, {}};
    host.answers["plugin:notification|notify"] = {true, nullptr, {}};
    auto facade = std::make_unique<NotificationFacade>();
    facade->notify(QStringLiteral("gone"));
    facade.reset();
    // Both commands, the constructor's question and the notify, were sent before the facade went
    // away. Their timers belong to the host, so done is still called twice with no facade behind
    // it.
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return host.answered == 2; }));
    // One more turn runs whatever those two answers queued, which is where a use of the destroyed
    // facade would show.
    QCoreApplication::processEvents();
}

// The whole road: the facade, the real host commands and a notification daemon on the bus.
TEST(FacadeOnTheHost, SettlesGrantedAndShowsTheNotification) {
    tideloom::fakes::FakeNotifications daemon;
    ASSERT_TRUE(daemon.start()) << daemon.lastError().toStdString();
    tideloom::host::Host host(QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                              QStringLiteral("/config"));
    tideloom::ui::setCommandTransport(&host.bridge());

    NotificationFacade facade;
    EXPECT_EQ(facade.permission(), QStringLiteral("default"));
    // Created before the event loop turns, so that the settling from default to granted is caught
    // by the wait.
    QSignalSpy changed(&facade, &NotificationFacade::permissionChanged);
    ASSERT_TRUE(changed.wait());
    EXPECT_EQ(facade.permission(), QStringLiteral("granted"));

    EXPECT_EQ(tideloom::test::await(facade.requestPermission()), QStringLiteral("granted"));
    EXPECT_EQ(facade.permission(), QStringLiteral("granted"));

    facade.notify(QStringLiteral("2 new things need you"),
                  {{"title", "ignored"}, {"body", "Slack: Ana, Outlook: Bo"}});
    // The notification crosses the bus to the daemon, so the test waits for it to arrive before
    // reading it. The summary is the argument, not the "ignored" title from the options.
    ASSERT_TRUE(daemon.waitForReceived(1));
    EXPECT_EQ(daemon.received()[0].summary, QStringLiteral("2 new things need you"));
    EXPECT_EQ(daemon.received()[0].body, QStringLiteral("Slack: Ana, Outlook: Bo"));
    EXPECT_EQ(daemon.received()[0].appName, QStringLiteral("Tideloom"));
    // The transport points into the local host, so it is cleared before the host is destroyed at
    // the end of this scope.
    tideloom::ui::setCommandTransport(nullptr);
}

} // namespace
