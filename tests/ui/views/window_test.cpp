// The views in a real window over a real database: clicks and keys go in as the user's would,
// and what shows is read back from the items and from grabbed pixels.

#include "tests/ui/app/uifixture.h"
#include "ui/app/approot.h"
#include "ui/app/uilayer.h"
#include "ui/connectors/syncfailure.h"
#include "ui/connectors/syncstatestore.h"
#include "ui/views/mentionpanel.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tideloom::ui;
using namespace tideloom::test;

namespace {

class WindowTest : public UiFixture {
  protected:
    void TearDown() override {
        view_.reset();
        engine_.reset();
        UiFixture::TearDown();
    }

    // Opens the window at 1280 x 800 with the application root on it.
    void openWindow() {
        engine_ = std::make_unique<QQmlEngine>();
        root_ = new AppRoot(registry_,
                            {{slack_, QStringLiteral("Slack")},
                             {outlook_, QStringLiteral("Outlook")},
                             {jira_, QStringLiteral("Jira & Confluence")}},
                            engine_.get());
        exposeRoot(engine_.get(), root_);
        view_ = std::make_unique<QQuickView>(engine_.get(), nullptr);
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(1280, 800);
        view_->setSource(rootUrl());
        ASSERT_EQ(view_->status(), QQuickView::Ready) << errors().toStdString();
        view_->show();
        view_->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    }

    // Opens the window on a stored name, once loading is over.
    void openWindowAs(const QString &name) {
        await(savePreference(database(), QStringLiteral("userName"), name));
        openWindow();
        ASSERT_TRUE(waitUntil([&] { return visible("triageList"); }));
    }

    QString errors() const {
        QStringList messages;
        for (const auto &error : view_->errors())
            messages << error.toString();
        return messages.join('\n');
    }

    // Items by object name, in the visual tree under the root.
    QList<QQuickItem *> all(const QString &name) const {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == name)
                found << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        if (view_ && view_->rootObject())
            walk(view_->rootObject());
        return found;
    }
    static bool shown(QQuickItem *item) {
        for (QQuickItem *i = item; i; i = i->parentItem()) {
            if (!i->isVisible() || i->opacity() == 0)
                return false;
        }
        return true;
    }
    // The one shown item of that name, or nullptr.
    QQuickItem *item(const QString &name) const {
        for (QQuickItem *candidate : all(name)) {
            if (shown(candidate))
                return candidate;
        }
        return nullptr;
    }
    bool visible(const QString &name) const { return item(name) != nullptr; }
    QString text(const QString &name) const {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    QPointF centre(QQuickItem *item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    void click(QQuickItem *target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre(target).toPoint());
    }
    void click(const QString &name) {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        click(target);
    }
    QColor pixel(QPointF at) const { return view_->grabWindow().pixelColor(at.toPoint()); }
    QColor pixelIn(const QString &name, qreal x, qreal y) const {
        QQuickItem *found = item(name);
        return found ? pixel(found->mapToScene(QPointF(x, y))) : QColor();
    }
    // The shown items of a name whose own name starts with a prefix, top to bottom.
    QList<QQuickItem *> byPrefix(const QString &prefix) const {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName().startsWith(prefix) && shown(item))
                found << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(view_->rootObject());
        std::sort(found.begin(), found.end(),
                  [this](QQuickItem *a, QQuickItem *b) { return centre(a).y() < centre(b).y(); });
        return found;
    }
    // The text input of a quiet-hours time field.
    QQuickItem *timeInput(const QString &name) const {
        QQuickItem *field = item(name);
        return field ? field->findChild<QQuickItem *>(QStringLiteral("timeInput")) : nullptr;
    }
    // Turns the wheel one notch down over a point of the window.
    void wheelAt(QPointF at) {
        QWheelEvent wheel(at, view_->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view_.get(), &wheel);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view_.get(), Qt::Key(key), modifiers);
    }
    // Whether a card shows the keyboard's ring.
    bool ringOn(const QString &cardName) const {
        QQuickItem *card = item(cardName);
        QQuickItem *ring =
            card ? card->findChild<QQuickItem *>(QStringLiteral("focusRing")) : nullptr;
        return ring && shown(ring);
    }
    QQuickItem *focused() const { return view_->activeFocusItem(); }
    void typeInto(const QString &name, const QString &keys) {
        QQuickItem *field = item(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        field->forceActiveFocus();
        typeKeys(keys);
    }
    // Key presses into the focused item, one character at a time.
    void typeKeys(const QString &keys) {
        for (const QChar c : keys)
            QTest::keyClick(view_.get(), c.toLatin1());
    }

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickView> view_;
    AppRoot *root_ = nullptr;
};

TEST_F(WindowTest, FirstStartShowsLoadingThenTheNamePrompt) {
    transport_->hold("plugin:sql|select", "FROM preferences");
    openWindow();
    EXPECT_TRUE(visible("sidebar"));
    EXPECT_EQ(text("avatarInitials"), QStringLiteral("?"));
    EXPECT_EQ(text("userLabel"), QStringLiteral("You"));
    EXPECT_EQ(text("loadingText"), QStringLiteral("Loading…"));
    EXPECT_FALSE(visible("sourcesHeading")); // nothing connected
    EXPECT_FALSE(visible("nameField"));
    EXPECT_EQ(pixel({100, 400}), QColor(0x20, 0x24, 0x2b));  // the sidebar
    EXPECT_EQ(pixel({1100, 200}), QColor(0xfa, 0xf8, 0xf5)); // the page

    transport_->releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return visible("nameField"); }));
    EXPECT_FALSE(visible("sidebar"));
    EXPECT_EQ(text("onboardingTitle"), QStringLiteral("Welcome to Tideloom"));
    EXPECT_EQ(pixel({100, 400}), QColor(0xfa, 0xf8, 0xf5)); // the prompt fills the window
}

TEST_F(WindowTest, TheNamePromptSubmitsOnEnterOnlyWhenFilled) {
    openWindow();
    ASSERT_TRUE(waitUntil([&] { return visible("nameField"); }));
    QQuickItem *field = item("nameField");
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(text("namePlaceholder"), QStringLiteral("Your name"));

    // Blank: Continue is grey and Enter does nothing.
    typeInto("nameField", QStringLiteral("   "));
    EXPECT_FALSE(visible("namePlaceholder"));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    click("continueButton");
    settle();
    EXPECT_TRUE(visible("nameField"));
    EXPECT_EQ(storedPreference(QStringLiteral("userName")), std::nullopt);
    EXPECT_EQ(pixelIn("continueButton", 4, 4), QColor(0xec, 0xef, 0xf3));
    EXPECT_EQ(item("continueLabel")->property("color").value<QColor>(), QColor(0x65, 0x69, 0x70));

    // Filled: the accent, and Enter saves the trimmed name.
    typeInto("nameField", QStringLiteral("Mara  "));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("   Mara  "));
    EXPECT_EQ(pixelIn("continueButton", 4, 4), QColor(0x10, 0x81, 0x9e));
    EXPECT_EQ(text("continueLabel"), QStringLiteral("Continue"));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return visible("triageList"); }));
    EXPECT_EQ(storedPreference(QStringLiteral("userName")), QStringLiteral("Mara"));
    EXPECT_TRUE(visible("sidebar"));
    EXPECT_EQ(text("userLabel"), QStringLiteral("Mara"));
    EXPECT_EQ(text("avatarInitials"), QStringLiteral("MA"));
    EXPECT_EQ(text("triageHeading"), QStringLiteral("Good morning, Mara"));
    EXPECT_EQ(text("triageCountLine"), QStringLiteral("0 things are waiting for you."));
    // A first start has no source yet, and Triage says so.
    EXPECT_EQ(text("triageEmpty"), QStringLiteral("No sources are connected yet."));
    EXPECT_TRUE(byPrefix("sectionHeader_").isEmpty());
}

TEST_F(WindowTest, AFailedNameSaveShowsUnderContinue) {
    openWindow();
    ASSERT_TRUE(waitUntil([&] { return visible("nameField"); }));
    transport_->failWith("plugin:sql|execute", "database is locked", "preferences");
    typeInto("nameField", QStringLiteral("Mara"));
    click("continueButton");
    ASSERT_TRUE(waitUntil([&] { return visible("onboardingError"); }));
    EXPECT_EQ(text("onboardingError"), QStringLiteral("database is locked"));
    EXPECT_EQ(item("nameField")->property("text").toString(), QStringLiteral("Mara"));
}

TEST_F(WindowTest, TriageShowsSectionsInOrderWithTheirCounts) {
    Mention due = makeMention("slack-due", "2024-06-01T10:00:00.000Z", "today");
    due.dueDate = QStringLiteral("Today 5pm");
    Mention snoozed = makeMention("slack-snoozed", "2024-06-01T09:55:00.000Z", "overdue");
    snoozed.status = MentionStatus::Snoozed;
    seed({makeMention("slack-week", "2024-06-01T09:50:00.000Z", "week"), due, snoozed,
          makeMention("slack-o1", "2024-06-01T09:00:00.000Z", "overdue"),
          makeMention("slack-t2", "2024-06-01T08:30:00.000Z", "today"),
          makeMention("slack-o2", "2024-05-31T09:00:00.000Z", "overdue")});
    openWindowAs(QStringLiteral("Mara"));

    EXPECT_EQ(text("triageCountLine"), QStringLiteral("5 things are waiting for you."));
    EXPECT_FALSE(visible("triageEmpty"));
    QStringList order;
    for (QQuickItem *header : byPrefix("sectionHeader_"))
        order << header->objectName().mid(14) + ":" + header->property("count").toString();
    EXPECT_EQ(order, (QStringList{"overdue:2", "today:2", "week:1"}));
    QStringList cards;
    for (QQuickItem *card : byPrefix("card_"))
        cards << card->objectName().mid(5);
    EXPECT_EQ(cards, (QStringList{"slack-o1", "slack-o2", "slack-due", "slack-t2", "slack-week"}));

    // The due pill in the today colours; other cards show how long ago.
    QQuickItem *pill = nullptr;
    for (QQuickItem *candidate : all("duePill")) {
        if (shown(candidate))
            pill = candidate;
    }
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pixel(pill->mapToScene(QPointF(pill->width() / 2, 2))), QColor(0xfa, 0xf1, 0xdc));
    QQuickItem *pillText = pill->findChild<QQuickItem *>(QStringLiteral("dueText"));
    ASSERT_NE(pillText, nullptr);
    EXPECT_EQ(pillText->property("text").toString(), QStringLiteral("Today 5pm"));
    EXPECT_EQ(pillText->property("color").value<QColor>(), QColor(0x75, 0x59, 0x14));
    QStringList times;
    for (QQuickItem *time : all("cardRelativeTime")) {
        if (shown(time))
            times << time->property("text").toString();
    }
    times.sort();
    // 09:00 and 08:30 are 90 and 120 minutes ago: both round to 2h; yesterday 09:00 is 1d.
    EXPECT_EQ(times, (QStringList{"1d ago", "2h ago", "2h ago", "40m ago"}));
}

TEST_F(WindowTest, ACardOpensThePanelAndSnoozeDismissAndCloseDoWhatTheySay) {
    Mention draft = makeMention("slack-a", "2024-06-01T10:00:00.000Z");
    draft.draftReply = QStringLiteral("Thursday works.");
    draft.dueDate = QStringLiteral("Fri");
    seed({draft, makeMention("slack-b", "2024-06-01T09:00:00.000Z"),
          makeMention("slack-c", "2024-06-01T08:00:00.000Z")});
    openWindowAs(QStringLiteral("Mara"));

    click("card_slack-a");
    ASSERT_TRUE(waitUntil([&] { return visible("detailPanel"); }));
    EXPECT_EQ(item("detailPanel")->width(), 460);
    EXPECT_EQ(item("scrim")->mapToScene({0, 0}).x(), 240);
    EXPECT_EQ(item("replyBox")->property("text").toString(), QStringLiteral("Thursday works."));
    EXPECT_EQ(text("panelDueText"), QStringLiteral("Due Fri"));
    EXPECT_EQ(pixelIn("panelDuePill", item("panelDuePill")->width() / 2, 2),
              QColor(0xfe, 0xea, 0xe2));
    EXPECT_EQ(pixelIn("detailPanel", 200, 4), QColor(0xfc, 0xfc, 0xfa));
    EXPECT_EQ(pixel({100, 400}), QColor(0x20, 0x24, 0x2b)); // the sidebar stays uncovered

    // The scrim closes without changing the mention.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(400, 400));
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel"); }));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-a")), QStringLiteral("new"));

    click("card_slack-b");
    ASSERT_TRUE(waitUntil([&] { return visible("snoozeLink"); }));
    EXPECT_TRUE(text("panelPosted").startsWith(QStringLiteral("Posted ")));
    click("snoozeLink");
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel") && !visible("card_slack-b"); }));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-b")), QStringLiteral("snoozed"));
    EXPECT_EQ(text("triageCountLine"), QStringLiteral("2 things are waiting for you."));

    click("card_slack-c");
    ASSERT_TRUE(waitUntil([&] { return visible("dismissLink"); }));
    click("dismissLink");
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel") && !visible("card_slack-c"); }));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-c")), QStringLiteral("done"));

    // The close icon and a sidebar item close it too.
    click("card_slack-a");
    ASSERT_TRUE(waitUntil([&] { return visible("panelClose"); }));
    click("panelClose");
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel"); }));
    click("card_slack-a");
    ASSERT_TRUE(waitUntil([&] { return visible("detailPanel"); }));
    click("navMap");
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel") && visible("mapBoard"); }));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-a")), QStringLiteral("new"));
}

TEST_F(WindowTest, SendingTypesAMultiLineReplyAndAFailureShowsAboveTheButtons) {
    seed({makeMention("slack-a", "2024-06-01T10:00:00.000Z")});
    openWindowAs(QStringLiteral("Mara"));
    click("card_slack-a");
    ASSERT_TRUE(waitUntil([&] { return visible("replyBox"); }));
    EXPECT_EQ(item("replyBox")->property("text").toString(), QString());

    typeInto("replyBox", QStringLiteral("Sure"));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    typeKeys(QStringLiteral("Thursday"));
    slack_->sendFailure = failure("Slack is not connected");
    click("sendButton");
    ASSERT_TRUE(waitUntil([&] { return visible("panelError"); }));
    EXPECT_EQ(text("panelError"), QStringLiteral("Slack is not connected"));
    EXPECT_EQ(text("sendLabel"), QStringLiteral("Send reply"));
    ASSERT_EQ(slack_->replies.size(), 1u);
    EXPECT_EQ(slack_->replies[0].second, QStringLiteral("Sure\nThursday"));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-a")), QStringLiteral("new"));
    EXPECT_TRUE(visible("detailPanel"));

    // While sending the button reads "Sending…"; a success closes the panel and marks done.
    slack_->sendFailure = nullptr;
    Gate gate;
    slack_->replyGate = &gate;
    click("sendButton");
    ASSERT_TRUE(waitUntil([&] { return text("sendLabel") == QStringLiteral("Sending…"); }));
    EXPECT_FALSE(visible("panelError"));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel"); }));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-a")), QStringLiteral("done"));
    EXPECT_TRUE(visible("triageEmpty"));
}

TEST_F(WindowTest, TheMapGroupsAThreadWithTheOlderAsHub) {
    Mention later = makeMention("slack-later", "2024-06-01T10:05:00.000Z");
    later.threadId = QStringLiteral("1717236000.000100");
    Mention earlier = makeMention("slack-earlier", "2024-06-01T10:00:00.000Z");
    earlier.threadId = later.threadId;
    Mention loose = makeMention("outlook-1", "2024-06-01T09:00:00.000Z");
    loose.source = loose.connectorId = QStringLiteral("outlook");
    seed({later, earlier, loose});
    openWindowAs(QStringLiteral("Mara"));

    click("navMap");
    ASSERT_TRUE(waitUntil([&] { return visible("mapCard_slack-earlier"); }));
    QQuickItem *hub = item("mapCard_slack-earlier");
    QQuickItem *member = item("mapCard_slack-later");
    QQuickItem *lone = item("mapCard_outlook-1");
    ASSERT_TRUE(hub && member && lone);
    EXPECT_TRUE(hub->property("hub").toBool());
    EXPECT_FALSE(member->property("hub").toBool());
    EXPECT_TRUE(lone->property("dashed").toBool());
    EXPECT_DOUBLE_EQ(lone->opacity(), 0.75);
    const QPointF hubAt = hub->mapToScene({0, 0});
    const QPointF memberAt = member->mapToScene({0, 0});
    EXPECT_EQ(memberAt.x() - hubAt.x(), 42); // 20 margin, the 2-wide line, 20 space
    EXPECT_EQ(memberAt.y(), hubAt.y() + hub->height() + 14);
    EXPECT_EQ(lone->mapToScene({0, 0}).x(), hubAt.x() + 260); // the next item on the line
    EXPECT_TRUE(visible("mapLegend"));
    EXPECT_FALSE(visible("mapEmpty"));
    EXPECT_EQ(pixelIn("mapBoard", 10, 10), QColor(0xfc, 0xfc, 0xfa));

    // The Triage segment switches back.
    click("toggleTriage");
    ASSERT_TRUE(waitUntil([&] { return visible("triageList"); }));
}

TEST_F(WindowTest, AnEmptyMapSaysSoAndStillShowsTheLegend) {
    openWindowAs(QStringLiteral("Mara"));
    click("navMap");
    ASSERT_TRUE(waitUntil([&] { return visible("mapEmpty"); }));
    EXPECT_EQ(text("mapEmpty"), QStringLiteral("Nothing to map yet — once a few mentions share a "
                                               "Slack thread, they'll show up here connected."));
    EXPECT_TRUE(visible("mapLegend"));
    // The legend keeps to the bottom-left of the visible board.
    QQuickItem *board = item("mapBoard");
    QQuickItem *legend = item("mapLegend");
    const QPointF boardEnd = board->mapToScene({0, board->height()});
    const QPointF legendEnd = legend->mapToScene({0, legend->height()});
    EXPECT_LE(legendEnd.y(), boardEnd.y());
    EXPECT_GT(legendEnd.y(), boardEnd.y() - 30);
}

TEST_F(WindowTest, SettingsStoresEveryControlsValue) {
    openWindowAs(QStringLiteral("Mara"));
    click("navSettings");
    ASSERT_TRUE(waitUntil([&] { return visible("quietSwitch"); }));
    EXPECT_EQ(text("quietTitle"), QStringLiteral("9:00 PM – 8:00 AM"));

    // Cadence.
    QQuickItem *realtime = item("cadence_realtime");
    ASSERT_NE(realtime, nullptr);
    click(realtime->findChild<QQuickItem *>(QStringLiteral("cadenceOption")));
    ASSERT_TRUE(waitUntil([&] { return storedPreference("digestCadence") == "realtime"; }));
    EXPECT_TRUE(realtime->property("selected").toBool());
    EXPECT_FALSE(item("cadence_twice_daily")->property("selected").toBool());

    // The time fields.
    QQuickItem *start = timeInput("quietStart");
    ASSERT_NE(start, nullptr);
    start->forceActiveFocus();
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    typeKeys(QStringLiteral("2230"));
    ASSERT_TRUE(waitUntil([&] { return storedPreference("quietHoursStart") == "22:30"; }));
    EXPECT_EQ(text("quietTitle"), QStringLiteral("10:30 PM – 8:00 AM"));
    timeInput("quietEnd")->forceActiveFocus();
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    typeKeys(QStringLiteral("0715"));
    ASSERT_TRUE(waitUntil([&] { return storedPreference("quietHoursEnd") == "07:15"; }));

    // The switch: off hides the times, on shows them again with their last values.
    click("quietSwitch");
    ASSERT_TRUE(waitUntil([&] { return storedPreference("quietHoursEnabled") == "false"; }));
    EXPECT_EQ(text("quietTitle"), QStringLiteral("Quiet hours off"));
    EXPECT_EQ(text("quietSubtitle"), QStringLiteral("Notifications can arrive any time"));
    EXPECT_FALSE(visible("quietStart"));
    // The knob slides to the left; then the track shows its off colour on the right.
    ASSERT_TRUE(waitUntil([&] { return item("quietSwitchKnob")->x() == 2; }));
    EXPECT_EQ(pixelIn("quietSwitch", 30, 11), QColor(0xd5, 0xd8, 0xdb));
    click("quietSwitch");
    ASSERT_TRUE(waitUntil([&] { return storedPreference("quietHoursEnabled") == "true"; }));
    ASSERT_TRUE(waitUntil([&] { return visible("quietStart"); }));
    EXPECT_EQ(timeInput("quietStart")->property("text").toString(), QStringLiteral("22:30"));
    ASSERT_TRUE(waitUntil([&] { return item("quietSwitchKnob")->x() == 18; }));
    EXPECT_EQ(pixelIn("quietSwitch", 6, 11), QColor(0x10, 0x81, 0x9e));

    // A source row connects and stores its connection.
    QQuickItem *slackRow = item("sourceRow_slack");
    ASSERT_NE(slackRow, nullptr);
    QQuickItem *button = slackRow->findChild<QQuickItem *>(QStringLiteral("sourceButton"));
    click(button);
    ASSERT_TRUE(waitUntil([&] {
        return slackRow->findChild<QQuickItem *>(QStringLiteral("statusText"))
                   ->property("text")
                   .toString() == QStringLiteral("Connected as Acme workspace");
    }));
    EXPECT_TRUE(await(getConnection(database(), QStringLiteral("slack"))).has_value());

    // Leaving and coming back reads the stored values afresh; until they are read the cards
    // stay hidden rather than offer the defaults ("21:00", twice daily) as the user's.
    click("navTriage");
    ASSERT_TRUE(waitUntil([&] { return visible("triageList"); }));
    transport_->hold("plugin:sql|select", "FROM preferences");
    click("navSettings");
    ASSERT_TRUE(waitUntil([&] { return visible("sourceRow_slack"); }));
    settle();
    EXPECT_FALSE(visible("quietStart"));
    EXPECT_FALSE(visible("cadence_twice_daily"));
    transport_->releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return visible("quietStart"); }));
    EXPECT_EQ(timeInput("quietStart")->property("text").toString(), QStringLiteral("22:30"));
    EXPECT_TRUE(item("cadence_realtime")->property("selected").toBool());
    // The sidebar lists Slack after that selection's reload.
    ASSERT_TRUE(waitUntil([&] { return visible("sourcesHeading"); }));
    EXPECT_EQ(text("sidebarSourceName"), QStringLiteral("Slack"));
}

// Where the user sees a refused sign-in: the banner over Triage, the Settings row and the
// sidebar's mark; Reconnect signs in again and keeps what was stored.
TEST_F(WindowTest, ARefusedSignInShowsEverywhereAndReconnectKeepsTheMentions) {
    seed({makeMention("kept", "2024-06-01T09:00:00.000Z")});
    await(saveConnection(database(), {"slack", "slack", "Acme", "connected", "t"}));
    slack_->fetchFailure = std::make_exception_ptr(SignInRefusedError("invalid_auth"));
    openWindowAs(QStringLiteral("Ada"));
    await(root_->startupFinished());
    ASSERT_TRUE(waitUntil([&] { return visible("healthBanner"); }));
    EXPECT_EQ(text("healthBannerText"), QStringLiteral("Slack needs you to sign in again"));
    EXPECT_EQ(text("healthBannerReconnect"), QStringLiteral("— Reconnect"));
    ASSERT_TRUE(waitUntil([&] { return visible("sourceMark_slack"); }));
    EXPECT_EQ(item("sourceMark_slack")->property("mark").toString(), QStringLiteral("failing"));
    if (qEnvironmentVariableIsSet("TIDELOOM_LOOK_DIR"))
        view_->grabWindow().save(qEnvironmentVariable("TIDELOOM_LOOK_DIR") + "/banner.png");

    click("navSettings");
    ASSERT_TRUE(waitUntil([&] { return visible("reconnectButton"); }));
    QQuickItem *slackRow = item("sourceRow_slack");
    ASSERT_NE(slackRow, nullptr);
    const auto rowText = [&](const char *name) {
        return slackRow->findChild<QQuickItem *>(QString::fromLatin1(name))
            ->property("text")
            .toString();
    };
    ASSERT_TRUE(waitUntil([&] { return rowText("statusText") == "Signed out of Acme"; }));
    EXPECT_EQ(rowText("syncText"), QStringLiteral("Slack needs you to sign in again"));
    if (qEnvironmentVariableIsSet("TIDELOOM_LOOK_DIR"))
        view_->grabWindow().save(qEnvironmentVariable("TIDELOOM_LOOK_DIR") + "/settings.png");

    slack_->fetchFailure = nullptr;
    slack_->connectedAs = QStringLiteral("Acme again");
    click("reconnectButton");
    ASSERT_TRUE(waitUntil([&] { return rowText("statusText") == "Connected as Acme again"; }));
    EXPECT_EQ(slack_->connectCalls, 1);
    EXPECT_EQ(slack_->disconnectCalls, 0);
    EXPECT_FALSE(visible("reconnectButton"));
    EXPECT_EQ(await(getConnection(database(), "slack"))->status, QStringLiteral("connected"));
    EXPECT_EQ(storedStatus("kept"), QStringLiteral("new"));

    click("navTriage");
    ASSERT_TRUE(waitUntil([&] { return visible("triageList") && !visible("healthBanner"); }));
    EXPECT_EQ(text("triageCountLine"), QStringLiteral("1 thing is waiting for you."));
}

TEST_F(WindowTest, TheBannersReconnectRunsTheSignInFromTriage) {
    await(saveConnection(database(), {"outlook", "outlook", "me", "error", "t"}));
    outlook_->fetchFailure = std::make_exception_ptr(SignInRefusedError("invalid_grant"));
    openWindowAs(QStringLiteral("Ada"));
    await(root_->startupFinished());
    ASSERT_TRUE(waitUntil([&] { return visible("healthBannerReconnect"); }));
    EXPECT_EQ(text("healthBannerText"), QStringLiteral("Outlook needs you to sign in again"));
    click("healthBannerReconnect");
    ASSERT_TRUE(waitUntil([&] { return !visible("healthBanner"); }));
    EXPECT_EQ(outlook_->connectCalls, 1);
    EXPECT_EQ(await(getConnection(database(), "outlook"))->status, QStringLiteral("connected"));
}

TEST_F(WindowTest, EverySourceOfflineShowsWhenItLastSynced) {
    await(saveConnection(database(), {"slack", "slack", "Acme", "connected", "t"}));
    await(saveConnection(database(), {"outlook", "outlook", "me", "connected", "t"}));
    SourceSyncState before;
    before.connectorId = "slack";
    before.lastSuccessAt = "2024-06-01T09:41:00.000Z";
    await(saveSyncState(database(), before));
    const auto unreachable =
        std::make_exception_ptr(std::runtime_error("error sending request for url (x)"));
    slack_->fetchFailure = unreachable;
    outlook_->fetchFailure = unreachable;
    openWindowAs(QStringLiteral("Ada"));
    ASSERT_TRUE(waitUntil([&] { return visible("healthBanner"); }));
    EXPECT_EQ(text("healthBannerText"),
              QStringLiteral("Offline — showing what was synced at 9:41"));
    EXPECT_FALSE(visible("healthBannerReconnect"));
    if (qEnvironmentVariableIsSet("TIDELOOM_LOOK_DIR"))
        view_->grabWindow().save(qEnvironmentVariable("TIDELOOM_LOOK_DIR") + "/offline.png");

    // One source back is enough to drop the banner.
    outlook_->fetchFailure = nullptr;
    click("syncNowButton");
    ASSERT_TRUE(waitUntil([&] { return !visible("healthBanner"); }));
}

TEST_F(WindowTest, SyncNowShowsProgressAndCannotStartTwice) {
    await(saveConnection(database(), {"slack", "slack", "Acme", "connected", "t"}));
    openWindowAs(QStringLiteral("Ada"));
    await(root_->startupFinished());
    const int before = slack_->fetchCalls;
    Gate gate;
    slack_->fetchGate = &gate;
    slack_->items = {makeMention("fresh", "2024-06-01T10:00:00.000Z")};

    click("syncNowButton");
    ASSERT_TRUE(waitUntil([&] { return text("syncNowLabel") == QStringLiteral("Syncing…"); }));
    click("syncNowButton");
    QTest::keyClick(view_.get(), Qt::Key_F5);
    QTest::keyClick(view_.get(), Qt::Key_R, Qt::ControlModifier);
    settle();
    EXPECT_EQ(slack_->fetchCalls, before + 1);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return text("syncNowLabel") == QStringLiteral("Sync now"); }));
    EXPECT_EQ(text("triageCountLine"), QStringLiteral("1 thing is waiting for you."));

    // Once it is over, F5 starts the next one.
    QTest::keyClick(view_.get(), Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return slack_->fetchCalls == before + 2; }));
}

TEST_F(WindowTest, WithNoSourceTriageOffersToConnectOne) {
    openWindowAs(QStringLiteral("Ada"));
    EXPECT_EQ(text("triageEmpty"), QStringLiteral("No sources are connected yet."));
    click("connectSourceButton");
    ASSERT_TRUE(waitUntil([&] { return visible("quietStart"); }));
    EXPECT_TRUE(root_->settingsActive());

    await(saveConnection(database(), {"slack", "slack", "Acme", "connected", "t"}));
    click("navTriage");
    ASSERT_TRUE(waitUntil([&] { return text("triageEmpty") == "Nothing needs you right now."; }));
    EXPECT_FALSE(visible("connectSourceButton"));
}

TEST_F(WindowTest, ALongNameIsCutShortInsideTheSidebar) {
    openWindowAs(QStringLiteral("Maximiliana Konstantinopoulou-Vandenberghe of the Night Shift"));
    QQuickItem *label = item("userLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->property("truncated").toBool());
    EXPECT_LE(label->mapToScene({label->width(), 0}).x(), 240 - 12);
    EXPECT_EQ(pixel({300, label->mapToScene({0, label->height() / 2}).y()}),
              QColor(0xfa, 0xf8, 0xf5)); // nothing of it drawn over the page
}

TEST_F(WindowTest, QuietHourFieldsCheckWhatIsTypedAndStoreOnlyWholeTimes) {
    openWindowAs(QStringLiteral("Mara"));
    click("navSettings");
    ASSERT_TRUE(waitUntil([&] { return visible("quietStart"); }));
    QQuickItem *start = timeInput("quietStart");
    ASSERT_NE(start, nullptr);
    start->forceActiveFocus();
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);

    // Half-typed: nothing stored, nothing marked wrong.
    typeKeys(QStringLiteral("22"));
    settle();
    EXPECT_EQ(storedPreference(QStringLiteral("quietHoursStart")), std::nullopt);
    EXPECT_FALSE(visible("timeHint"));

    // Impossible: the danger colour and the hint; still nothing stored.
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    typeKeys(QStringLiteral("2530"));
    settle();
    EXPECT_EQ(start->property("text").toString(), QStringLiteral("25:30"));
    EXPECT_EQ(start->property("color").value<QColor>(), QColor(0x8d, 0x3c, 0x18));
    EXPECT_EQ(text("timeHint"), QStringLiteral("Not a time — use 00:00 to 23:59"));
    EXPECT_EQ(storedPreference(QStringLiteral("quietHoursStart")), std::nullopt);
    EXPECT_EQ(text("quietTitle"), QStringLiteral("9:00 PM – 8:00 AM"));

    // Leaving the field shows the stored time again.
    timeInput("quietEnd")->forceActiveFocus();
    EXPECT_EQ(start->property("text").toString(), QStringLiteral("21:00"));
    EXPECT_FALSE(visible("timeHint"));

    // A whole time is stored once, when its last digit is typed, and shows on re-entry.
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    typeKeys(QStringLiteral("063"));
    settle();
    EXPECT_EQ(storedPreference(QStringLiteral("quietHoursEnd")), std::nullopt);
    typeKeys(QStringLiteral("5"));
    ASSERT_TRUE(waitUntil([&] { return storedPreference("quietHoursEnd") == "06:35"; }));
    click("navMap");
    ASSERT_TRUE(waitUntil([&] { return visible("mapBoard"); }));
    click("navSettings");
    ASSERT_TRUE(waitUntil([&] { return visible("quietEnd"); }));
    ASSERT_TRUE(waitUntil([&] {
        return timeInput("quietEnd")->property("text").toString() == QStringLiteral("06:35");
    }));
    EXPECT_EQ(timeInput("quietStart")->property("text").toString(), QStringLiteral("21:00"));
}

TEST_F(WindowTest, TheNameCanBeChangedInSettings) {
    openWindowAs(QStringLiteral("Mara"));
    click("navSettings");
    ASSERT_TRUE(waitUntil([&] { return visible("settingsNameField"); }));
    QQuickItem *field = item("settingsNameField");
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == "Mara"; }));

    field->forceActiveFocus();
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    typeKeys(QStringLiteral("  Ines "));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return storedPreference("userName") == "Ines"; }));
    // The sidebar follows once the save's answer is back, a moment after the row is written.
    EXPECT_TRUE(waitUntil([&] { return text("userLabel") == QLatin1String("Ines"); }))
        << text("userLabel").toStdString();
    EXPECT_EQ(text("avatarInitials"), QStringLiteral("IN"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Ines"));

    // Blank is not a name: the field shows the stored one again.
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    typeKeys(QStringLiteral("   "));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    settle();
    EXPECT_EQ(storedPreference(QStringLiteral("userName")), QStringLiteral("Ines"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Ines"));
    click("navTriage");
    ASSERT_TRUE(waitUntil([&] { return visible("triageHeading"); }));
    EXPECT_EQ(text("triageHeading"), QStringLiteral("Good morning, Ines"));
}

TEST_F(WindowTest, TheWheelOverThePanelLeavesTheListBeneathWhereItWas) {
    QList<Mention> many;
    for (int i = 0; i < 30; ++i)
        many << makeMention(
            QStringLiteral("slack-%1").arg(i, 2, 10, QLatin1Char('0')),
            QStringLiteral("2024-06-01T09:%1:00.000Z").arg(59 - i, 2, 10, QLatin1Char('0')));
    seed(many);
    openWindowAs(QStringLiteral("Mara"));
    QQuickItem *list = item("triageList");
    ASSERT_NE(list, nullptr);
    // Without the panel the wheel scrolls the list.
    const qreal top = list->property("contentY").toReal();
    wheelAt({700, 400});
    ASSERT_TRUE(waitUntil([&] { return list->property("contentY").toReal() > top; }));
    ASSERT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }));
    list->setProperty("contentY", top);

    click("card_slack-00");
    ASSERT_TRUE(waitUntil([&] { return visible("detailPanel"); }));
    wheelAt({400, 400});  // the scrim
    wheelAt({1000, 400}); // the panel
    wheelAt({1000, 760}); // the panel's buttons
    settle();
    EXPECT_FALSE(list->property("moving").toBool());
    EXPECT_EQ(list->property("contentY").toReal(), top);
}

TEST_F(WindowTest, AJiraMentionSaysItIsOnlyMarkedDone) {
    Mention jira = makeMention("jira-1", "2024-06-01T10:00:00.000Z");
    jira.source = jira.connectorId = QStringLiteral("jira");
    seed({jira, makeMention("slack-a", "2024-06-01T09:00:00.000Z")});
    openWindowAs(QStringLiteral("Mara"));
    EXPECT_EQ(text("triageCountLine"), QStringLiteral("2 things are waiting for you."));

    click("card_jira-1");
    ASSERT_TRUE(waitUntil([&] { return visible("panelReplyNote"); }));
    EXPECT_EQ(text("panelReplyNote"),
              QStringLiteral(
                  "Replies to Jira & Confluence are not sent from Tideloom — marking it done"));
    EXPECT_EQ(text("sendLabel"), QStringLiteral("Mark done"));
    typeInto("replyBox", QStringLiteral("ok"));
    click("sendButton");
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel"); }));
    EXPECT_EQ(storedStatus(QStringLiteral("jira-1")), QStringLiteral("done"));
    EXPECT_TRUE(jira_->replies.empty());
    // The panel closes once the status is stored; the list is read again right after.
    EXPECT_TRUE(waitUntil(
        [&] { return text("triageCountLine") == QLatin1String("1 thing is waiting for you."); }))
        << text("triageCountLine").toStdString();

    // A Slack mention replies as before and says nothing of the kind.
    click("card_slack-a");
    ASSERT_TRUE(waitUntil([&] { return visible("sendLabel"); }));
    EXPECT_EQ(text("sendLabel"), QStringLiteral("Send reply"));
    EXPECT_FALSE(visible("panelReplyNote"));
}

TEST_F(WindowTest, AMapCardOpensItsMentionInThePanel) {
    Mention later = makeMention("slack-later", "2024-06-01T10:05:00.000Z");
    later.threadId = QStringLiteral("1717236000.000100");
    Mention earlier = makeMention("slack-earlier", "2024-06-01T10:00:00.000Z");
    earlier.threadId = later.threadId;
    earlier.fullContext = QStringLiteral("The first message of the thread");
    seed({later, earlier, makeMention("outlook-1", "2024-06-01T09:00:00.000Z")});
    openWindowAs(QStringLiteral("Mara"));
    click("navMap");
    ASSERT_TRUE(waitUntil([&] { return visible("mapCard_slack-earlier"); }));

    click("mapCard_slack-earlier");
    ASSERT_TRUE(waitUntil([&] { return visible("detailPanel"); }));
    EXPECT_EQ(text("panelMessage"), QStringLiteral("The first message of the thread"));
    EXPECT_TRUE(visible("mapBoard"));
    click("dismissLink");
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel"); }));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-earlier")), QStringLiteral("done"));
    // The thread has one waiting member left: it stands alone now.
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *lone = item("mapCard_slack-later");
        return lone && lone->property("dashed").toBool();
    }));
}

TEST_F(WindowTest, TheKeyboardWalksOpensRepliesAndSetsAsideInTriage) {
    seed({makeMention("slack-a", "2024-06-01T10:05:00.000Z"),
          makeMention("slack-b", "2024-06-01T10:04:00.000Z"),
          makeMention("slack-c", "2024-06-01T10:03:00.000Z"),
          makeMention("slack-d", "2024-06-01T10:02:00.000Z"),
          makeMention("slack-e", "2024-06-01T10:01:00.000Z")});
    openWindowAs(QStringLiteral("Mara"));
    EXPECT_EQ(root_->currentMentionId(), QString());
    EXPECT_FALSE(ringOn("card_slack-a"));

    // j / k, Down / Up, Home / End.
    struct Step {
        int key;
        const char *current;
    };
    const std::vector<Step> walk = {
        {Qt::Key_J, "slack-a"},    {Qt::Key_Down, "slack-b"}, {Qt::Key_J, "slack-c"},
        {Qt::Key_K, "slack-b"},    {Qt::Key_Up, "slack-a"},   {Qt::Key_K, "slack-a"},
        {Qt::Key_End, "slack-e"},  {Qt::Key_J, "slack-e"},    {Qt::Key_Home, "slack-a"},
        {Qt::Key_Down, "slack-b"},
    };
    for (const Step &step : walk) {
        key(step.key);
        EXPECT_EQ(root_->currentMentionId().toStdString(), step.current) << step.key;
    }
    EXPECT_TRUE(ringOn("card_slack-b"));
    EXPECT_FALSE(ringOn("card_slack-a"));
    EXPECT_EQ(item("card_slack-b")
                  ->findChild<QQuickItem *>(QStringLiteral("focusRing"))
                  ->property("border")
                  .value<QObject *>()
                  ->property("width")
                  .toInt(),
              2);

    // Enter opens; Escape closes and the keyboard is back on the card.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return visible("detailPanel"); }));
    EXPECT_EQ(root_->selectedMentionId(), QStringLiteral("slack-b"));
    key(Qt::Key_J); // no walking beneath an open panel
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-b"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel"); }));
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-b"));
    EXPECT_TRUE(item("triageList")->hasActiveFocus());
    EXPECT_TRUE(ringOn("card_slack-b"));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-b")), QStringLiteral("new"));

    // e dismisses and the next card becomes current; s snoozes likewise.
    key(Qt::Key_E);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("slack-b") == "done"; }));
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-c"));
    ASSERT_TRUE(waitUntil([&] { return !visible("card_slack-b"); }));
    EXPECT_TRUE(ringOn("card_slack-c"));
    key(Qt::Key_S);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("slack-c") == "snoozed"; }));
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-d"));
    ASSERT_TRUE(waitUntil([&] { return !visible("card_slack-c"); }));

    // Delete dismisses too; on the last card the one before it becomes current.
    key(Qt::Key_End);
    key(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("slack-e") == "done"; }));
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-d"));

    // The bar offers Undo; Ctrl+Z puts the card back as it was and makes it current again.
    ASSERT_TRUE(waitUntil([&] { return visible("undoBar"); }));
    EXPECT_EQ(text("undoText"), QStringLiteral("Dismissed"));
    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("slack-e") == "new"; }));
    ASSERT_TRUE(waitUntil([&] { return visible("card_slack-e"); }));
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-e"));
    EXPECT_FALSE(visible("undoBar"));
    key(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("slack-e") == "done"; }));
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-d"));

    // o opens; s in the panel snoozes the opened mention and closes the panel.
    key(Qt::Key_O);
    ASSERT_TRUE(waitUntil([&] { return visible("detailPanel"); }));
    key(Qt::Key_S);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("slack-d") == "snoozed"; }));
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel"); }));
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-a"));

    // r opens with the reply box focused; letters type there; Ctrl+Enter sends.
    key(Qt::Key_R);
    ASSERT_TRUE(waitUntil([&] { return visible("replyBox"); }));
    ASSERT_TRUE(waitUntil([&] { return item("replyBox")->hasActiveFocus(); }));
    typeKeys(QStringLiteral("ok, jes"));
    EXPECT_EQ(storedStatus(QStringLiteral("slack-a")), QStringLiteral("new"));
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("slack-a") == "done"; }));
    ASSERT_EQ(slack_->replies.size(), 1u);
    EXPECT_EQ(slack_->replies[0].first, QStringLiteral("slack-a"));
    EXPECT_EQ(slack_->replies[0].second, QStringLiteral("ok, jes"));
    ASSERT_TRUE(waitUntil([&] { return visible("triageEmpty"); }));
}

TEST_F(WindowTest, TheKeyboardSwitchesViewsWalksTheMapAndShowsItsShortcuts) {
    Mention later = makeMention("slack-later", "2024-06-01T10:05:00.000Z");
    later.threadId = QStringLiteral("1717236000.000100");
    Mention earlier = makeMention("slack-earlier", "2024-06-01T10:00:00.000Z");
    earlier.threadId = later.threadId;
    seed({later, earlier, makeMention("outlook-1", "2024-06-01T09:00:00.000Z")});
    openWindowAs(QStringLiteral("Mara"));

    struct Switch {
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        const char *view;
    };
    const std::vector<Switch> switches = {
        {{{Qt::Key_G, Qt::NoModifier}, {Qt::Key_M, Qt::NoModifier}}, "map"},
        {{{Qt::Key_G, Qt::NoModifier}, {Qt::Key_S, Qt::NoModifier}}, "settings"},
        {{{Qt::Key_1, Qt::ControlModifier}}, "triage"},
        {{{Qt::Key_3, Qt::ControlModifier}}, "settings"},
        {{{Qt::Key_G, Qt::NoModifier}, {Qt::Key_T, Qt::NoModifier}}, "triage"},
        {{{Qt::Key_2, Qt::ControlModifier}}, "map"},
    };
    for (const Switch &sw : switches) {
        for (const auto &[k, modifiers] : sw.keys)
            key(k, modifiers);
        EXPECT_EQ(root_->activeView().toStdString(), sw.view);
    }
    EXPECT_EQ(storedStatus(QStringLiteral("slack-later")), QStringLiteral("new"));

    // On the Map the keyboard walks the cards in reading order and opens them.
    ASSERT_TRUE(waitUntil([&] { return visible("mapCard_slack-earlier"); }));
    key(Qt::Key_J);
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-earlier"));
    EXPECT_TRUE(ringOn("mapCard_slack-earlier"));
    key(Qt::Key_J);
    key(Qt::Key_J);
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("outlook-1"));
    EXPECT_TRUE(ringOn("mapCard_outlook-1"));
    EXPECT_FALSE(ringOn("mapCard_slack-earlier"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return visible("detailPanel"); }));
    EXPECT_EQ(root_->selectedMentionId(), QStringLiteral("outlook-1"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !visible("detailPanel"); }));

    // The sheet: F1 or ? show it, it takes every key, Escape or ? close it.
    key(Qt::Key_F1);
    ASSERT_TRUE(waitUntil([&] { return visible("shortcutsCard"); }));
    EXPECT_EQ(text("shortcutsTitle"), QStringLiteral("Keyboard shortcuts"));
    QStringList keys;
    for (QQuickItem *line : byPrefix("shortcutKeys"))
        keys << line->property("text").toString();
    EXPECT_TRUE(keys.contains(QStringLiteral("J or ↓")));
    EXPECT_TRUE(keys.contains(QStringLiteral("G then T, or Ctrl+1")));
    key(Qt::Key_K);
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("outlook-1"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !visible("shortcutsCard"); }));
    QTest::keyClick(view_.get(), Qt::Key_Question, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return visible("shortcutsCard"); }));
    QTest::keyClick(view_.get(), Qt::Key_Question, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return !visible("shortcutsCard"); }));
    key(Qt::Key_K);
    EXPECT_EQ(root_->currentMentionId(), QStringLiteral("slack-later"));
}

TEST_F(WindowTest, ThePanelsControlsNameTheirKeysAndTabLeavesTheReplyBox) {
    seed({makeMention("slack-a", "2024-06-01T10:00:00.000Z")});
    openWindowAs(QStringLiteral("Mara"));
    key(Qt::Key_J);
    key(Qt::Key_R);
    ASSERT_TRUE(waitUntil([&] { return visible("replyBox"); }));
    ASSERT_TRUE(waitUntil([&] { return item("replyBox")->hasActiveFocus(); }));
    EXPECT_EQ(item("sendButton")->property("tooltip").toString(),
              QStringLiteral("Send reply (Ctrl+Enter)"));
    EXPECT_EQ(item("snoozeLink")->property("tooltip").toString(), QStringLiteral("Snooze (S)"));
    EXPECT_EQ(item("dismissLink")->property("tooltip").toString(),
              QStringLiteral("Dismiss (E or Delete)"));
    EXPECT_EQ(item("panelClose")->property("tooltip").toString(), QStringLiteral("Close (Esc)"));

    // Ctrl+Tab types a tab; Tab moves on; Shift+Tab comes back.
    typeKeys(QStringLiteral("a"));
    key(Qt::Key_Tab, Qt::ControlModifier);
    typeKeys(QStringLiteral("b"));
    EXPECT_EQ(item("replyBox")->property("text").toString(), QStringLiteral("a\tb"));
    key(Qt::Key_Tab);
    EXPECT_FALSE(item("replyBox")->hasActiveFocus());
    EXPECT_NE(focused(), nullptr);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(item("replyBox")->hasActiveFocus());

    // Tab reaches Send; Space presses it.
    QQuickItem *send = item("sendButton");
    for (int i = 0; i < 10 && focused() != send; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(focused(), send);
    EXPECT_TRUE(ringOn("sendButton"));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("slack-a") == "done"; }));
    EXPECT_EQ(slack_->replies[0].second, QStringLiteral("a\tb"));
}

} // namespace
