/*
 * Sends the plugin:notification commands through the host's dispatcher and checks what a fake
 * daemon on the session bus receives. A successful reply to notify does not mean that the daemon
 * accepted or even got the notification, so the tests wait on the daemon separately. The daemon
 * keeps what it received until it is cleared, and counts within a test build on that. For tagged
 * notifications the notifier remembers the id the server gave, and forgets it when the server
 * reports the notification closed; steps that depend on this wait on shownNotificationId.
 */
#include "src/host/host.h"
#include "src/services/desktopnotifier.h"
#include "src/shell/dispatcher.h"
#include "tests/fakes/fakenotifications.h"
#include "tests/support/testsupport.h"
#include "tideloom_config.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <gtest/gtest.h>
#include <set>

using tideloom::fakes::FakeNotifications;
using tideloom::shell::Json;
using tideloom::shell::Reply;
using tideloom::test::call;

namespace {

class Notifications : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // daemon.
    void SetUp() override { ASSERT_TRUE(daemon.start()) << daemon.lastError().toStdString(); }

    Reply notify(const Json &options) {
        return call(host.dispatcher(), "plugin:notification|notify", {{"options", options}});
    }

    // Members are destroyed in reverse order, so the daemon goes before the host.
    tideloom::host::Host host{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                              QStringLiteral("/config")};
    FakeNotifications daemon;
};

TEST_F(Notifications, PermissionIsAlwaysGranted) {
    const Reply granted = call(host.dispatcher(), "plugin:notification|is_permission_granted", {});
    ASSERT_TRUE(granted.ok) << granted.error;
    EXPECT_EQ(granted.value, Json(true));

    const Reply requested = call(host.dispatcher(), "plugin:notification|request_permission", {});
    ASSERT_TRUE(requested.ok) << requested.error;
    EXPECT_EQ(requested.value, Json("granted"));
    EXPECT_TRUE(daemon.received().empty());
}

TEST_F(Notifications, NotifyPostsTitleAndBodyAsTheApplication) {
    struct Case {
        const char *name;
        Json options;
        QString summary;
        QString body;
    };
    const QString appName = QString::fromUtf8(tideloom::config::kAppName);
    const std::vector<Case> cases = {
        {"title and body",
         {{"title", "1 new thing needs you"}, {"body", "Ana: can you review?"}},
         QStringLiteral("1 new thing needs you"),
         QStringLiteral("Ana: can you review?")},
        {"no title: the product name",
         {{"body", "only a body"}},
         appName,
         QStringLiteral("only a body")},
        {"null title and body", {{"title", nullptr}, {"body", nullptr}}, appName, QString()},
        {"no body", {{"title", "Morning digest"}}, QStringLiteral("Morning digest"), QString()},
        {"empty options", Json::object(), appName, QString()},
        {"further keys are accepted",
         {{"title", "T"}, {"body", "B"}, {"icon", "bell"}, {"sound", "ping"}, {"id", 7}},
         QStringLiteral("T"),
         QStringLiteral("B")},
        {"non-ASCII",
         {{"title", "R\xc3\xa9sum\xc3\xa9 \xf0\x9f\x93\xac"}, {"body", "\xe6\x97\xa5"}},
         QStringLiteral("R\u00e9sum\u00e9 ") + QString::fromUtf8("\xf0\x9f\x93\xac"),
         QString::fromUtf8("\xe6\x97\xa5")},
        {"markup-looking text is passed as it is",
         {{"title", "<b>a & b</b>"}, {"body", "line 1\nline 2"}},
         QStringLiteral("<b>a & b</b>"),
         QStringLiteral("line 1\nline 2")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The daemon outlives each round, so without this the wait for one notification would be
        // met at once by the previous case's.
        daemon.clear();
        const Reply reply = notify(c.options);
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_TRUE(reply.value.is_null());
        ASSERT_TRUE(daemon.waitForReceived(1));
        ASSERT_EQ(daemon.received().size(), 1u);
        const auto &got = daemon.received().front();
        EXPECT_EQ(got.appName, appName);
        EXPECT_EQ(got.summary, c.summary);
        EXPECT_EQ(got.body, c.body);
        // In the desktop notification protocol a replaced id of 0 means a new notification; these
        // options carry no tag, so there is nothing to replace.
        EXPECT_EQ(got.replacesId, 0u);
        // Clicking the notification itself is its one action.
        EXPECT_EQ(got.actions, QStringList({"default", "Open"}));
        // The application id serves both as the icon name and as the desktop-entry hint, by which
        // a notification server can match the notification to the installed application.
        EXPECT_EQ(got.appIcon, QString::fromUtf8(tideloom::config::kAppId));
        EXPECT_EQ(got.hints.value(QStringLiteral("desktop-entry")).toString(),
                  QString::fromUtf8(tideloom::config::kAppId));
    }
}

TEST_F(Notifications, OptionsOfTheWrongShapeAreArgumentErrors) {
    const std::string prefix = "invalid args `options` for command `plugin:notification|notify`: ";
    struct Case {
        Json options;
        std::string error;
    };
    // One bad field rejects the whole command: a valid title next to an array as body gives only
    // the error about the sequence. Options that are no object at all fail earlier, with "expected
    // a map" in place of "expected a string".
    const std::vector<Case> cases = {
        {{{"title", 5}}, prefix + "invalid type: integer `5`, expected a string"},
        {{{"title", "ok"}, {"body", Json::array()}},
         prefix + "invalid type: sequence, expected a string"},
        {{{"body", true}}, prefix + "invalid type: boolean `true`, expected a string"},
        {"a text", prefix + "invalid type: string \"a text\", expected a map"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.dump());
        const Reply reply = notify(c.options);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.error);
    }
    // The last good notification proves nothing of the rejected ones was posted before it.
    ASSERT_TRUE(notify({{"title", "after"}}).ok);
    ASSERT_TRUE(daemon.waitForReceived(1));
    ASSERT_EQ(daemon.received().size(), 1u);
    EXPECT_EQ(daemon.received().front().summary, QStringLiteral("after"));
}

TEST_F(Notifications, SeveralInFlightAllArrive) {
    // Sized before the first dispatch, so each callback writes to its own element and the storage
    // never moves under the workers.
    std::vector<Reply> replies(6);
    // Holds char and not bool, because vector<bool> packs its elements into shared words and
    // writes to neighbouring ones from different threads would race.
    std::vector<char> answered(replies.size(), 0);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        // The index is captured by copy since it changes with the loop. The vectors are captured
        // by reference, which holds because waitForDone is called before they go out of scope.
        host.dispatcher().dispatch("plugin:notification|notify",
                                   {{"options", {{"title", "n" + std::to_string(i)}}}},
                                   [&, i](Reply reply) {
                                       // Replies come from worker threads; they are read only after
                                       // waitForDone.
                                       replies[i] = std::move(reply);
                                       answered[i] = 1;
                                   });
    }
    host.dispatcher().waitForDone();
    // Finished commands do not imply delivered notifications, so arrival at the daemon is awaited
    // on its own.
    ASSERT_TRUE(daemon.waitForReceived(replies.size()));
    // The notifications may arrive in a different order from the dispatches, so they are looked up
    // by title, n0 to n5, and not by position.
    std::set<QString> titles;
    for (const auto &got : daemon.received())
        titles.insert(got.summary);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_TRUE(answered[i]);
        EXPECT_TRUE(replies[i].ok) << replies[i].error;
        EXPECT_EQ(titles.count(QStringLiteral("n%1").arg(i)), 1u);
    }
}

TEST_F(Notifications, PostingFailuresAreNotTheCallersConcern) {
    // The daemon answers with an error: the command has already answered null.
    daemon.setRefuseNotify(true);
    const Reply refused = notify({{"title", "refused"}});
    ASSERT_TRUE(refused.ok) << refused.error;
    EXPECT_TRUE(refused.value.is_null());
    // The refusal must have happened before the daemon is stopped below; otherwise this
    // notification could meet a missing daemon and the error path would go untested.
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return daemon.refusedCount() == 1; }));

    // No daemon at all on the bus.
    daemon.stop();
    const Reply nobody = notify({{"title", "nobody listens"}});
    ASSERT_TRUE(nobody.ok) << nobody.error;
    EXPECT_TRUE(nobody.value.is_null());
    // A round trip on the same connection: the bus has routed the Notify call (to nobody)
    // before it answers this, so the daemon that comes back cannot receive it.
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications")));

    // Once a daemon is back, notifications arrive again.
    daemon.setRefuseNotify(false);
    // Refusing is switched off before the daemon returns to the bus, so nothing can reach it while
    // it would still refuse.
    ASSERT_TRUE(daemon.start()) << daemon.lastError().toStdString();
    ASSERT_TRUE(notify({{"title", "back"}}).ok);
    ASSERT_TRUE(daemon.waitForReceived(1));
    EXPECT_EQ(daemon.received().back().summary, QStringLiteral("back"));
    // Exactly one: neither the refused notification nor the one sent while no daemon was there
    // counts as received.
    EXPECT_EQ(daemon.received().size(), 1u);
}

// Tags: a notification replaces the one shown under its tag, a click reports its tag on the
// main thread, and the tag withdraws it.
TEST_F(Notifications, TagsReplaceReportClicksAndWithdraw) {
    std::vector<QString> clicked;
    // The handler holds a reference to the local vector, so it has to be removed before the test
    // returns. The vector needs no lock because clicks are reported on the main thread, which is
    // also the one reading it.
    tideloom::services::setNotificationClickHandler(
        [&clicked](const QString &tag) { clicked.push_back(tag); });

    struct Step {
        const char *what;
        Json options;
        // True when the step must reuse the id of the very first notification; otherwise the step
        // must go out as a new one.
        bool replacesFirstDigest;
        // Empty means the hint must be absent altogether, not merely present with an empty value.
        QString category;
    };
    const std::vector<Step> steps = {
        {"a digest", {{"title", "3 new things need you"}, {"tag", "digest"}}, false, {}},
        {"one Slack mention",
         {{"title", "1 new thing needs you"},
          {"tag", "mention:slack-1"},
          {"category", "im.received"}},
         false,
         QStringLiteral("im.received")},
        {"one Outlook mail",
         {{"title", "1 new thing needs you"},
          {"tag", "mention:outlook-9"},
          {"category", "email.arrived"}},
         false,
         QStringLiteral("email.arrived")},
        {"the next digest", {{"title", "5 new things need you"}, {"tag", "digest"}}, true, {}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        ASSERT_TRUE(notify(steps[i].options).ok);
        // The daemon is not cleared between steps, so step i waits for i + 1 notifications in
        // total and the latest is its own.
        ASSERT_TRUE(daemon.waitForReceived(i + 1));
        const auto &got = daemon.received().back();
        EXPECT_EQ(got.hints.value(QStringLiteral("category")).toString(), steps[i].category);
        EXPECT_EQ(got.hints.contains(QStringLiteral("category")), !steps[i].category.isEmpty());
        if (steps[i].replacesFirstDigest) {
            // The fourth step reuses the digest tag, so it names the first notification's id as
            // the one to replace, and the server keeps that id for it. The two mentions in between
            // have tags of their own and do not disturb this.
            EXPECT_EQ(got.replacesId, daemon.received().front().id);
            EXPECT_EQ(got.id, daemon.received().front().id);
        } else {
            EXPECT_EQ(got.replacesId, 0u);
        }
        // The next step relies on the server's answer having come back.
        const QString tag = QString::fromStdString(steps[i].options["tag"].get<std::string>());
        ASSERT_TRUE(tideloom::test::waitUntil(
            [&] { return tideloom::services::shownNotificationId(tag) == got.id; }));
    }
    // One digest is shown, not two.
    EXPECT_EQ(daemon.open().size(), 3u);

    // The positions follow the steps: 1 is the Slack mention, 2 the Outlook mail and 3 the second
    // digest, whose id equals that of entry 0.
    const uint slackId = daemon.received()[1].id;
    const uint outlookId = daemon.received()[2].id;
    const uint digestId = daemon.received()[3].id;
    ASSERT_TRUE(daemon.invokeAction(slackId, QStringLiteral("default")));
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return clicked.size() == 1; }));
    EXPECT_EQ(clicked[0], QStringLiteral("mention:slack-1"));
    // The digest is clicked but never closed by command. Its tag is still expected to be released
    // further down, so the click alone must lead to its being closed.
    ASSERT_TRUE(daemon.invokeAction(digestId, QStringLiteral("default")));
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return clicked.size() == 2; }));
    EXPECT_EQ(clicked[1], QStringLiteral("digest"));
    // An action the notification never offered cannot be invoked.
    EXPECT_FALSE(daemon.invokeAction(outlookId, QStringLiteral("reply")));

    // The handled mail's notification is withdrawn; an unknown tag withdraws nothing.
    ASSERT_TRUE(
        call(host.dispatcher(), "plugin:notification|close", {{"tag", "mention:nobody"}}).ok);
    ASSERT_TRUE(
        call(host.dispatcher(), "plugin:notification|close", {{"tag", "mention:outlook-9"}}).ok);
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return !daemon.closeRequests().empty(); }));
    // The server's NotificationClosed signals let the tags go.
    ASSERT_TRUE(tideloom::test::waitUntil([&] {
        return tideloom::services::shownNotificationId(QStringLiteral("digest")) == 0 &&
               tideloom::services::shownNotificationId(QStringLiteral("mention:outlook-9")) == 0;
    }));
    // The unknown tag was closed first, so a request sent for it would stand in this list ahead of
    // the mail's.
    EXPECT_EQ(daemon.closeRequests(), std::vector<uint>{outlookId});
    EXPECT_EQ(daemon.open().count(outlookId), 0u);

    // A digest after the clicked one was closed is a new notification again.
    ASSERT_TRUE(notify({{"title", "2 new things need you"}, {"tag", "digest"}}).ok);
    // Four notifications from the steps and this one make five. With the digest tag released, it
    // goes out with a replaced id of 0 although the tag was used before.
    ASSERT_TRUE(daemon.waitForReceived(5));
    EXPECT_EQ(daemon.received().back().replacesId, 0u);
    tideloom::services::setNotificationClickHandler(nullptr);
}

} // namespace
