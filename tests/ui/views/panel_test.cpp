#include "tests/ui/app/uifixture.h"
#include "ui/bridge/clock.h"
#include "ui/views/mentionpanel.h"
#include "ui/views/onboardingform.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tideloom::ui;
using tideloom::test::await;
using tideloom::test::Gate;
using tideloom::test::makeMention;
using tideloom::test::waitUntil;

namespace {

struct Sent {
    QString id;
    QString text;
};

// What the panel's opener does on Send: waits on the gate, records, then fails when asked.
// A free coroutine with its arguments by value, so it outlives a panel that goes away.
QCoro::Task<void> sendThrough(Gate *gate, std::vector<Sent> *sent,
                              std::shared_ptr<std::exception_ptr> failure, Mention mention,
                              QString text) {
    if (gate)
        co_await gate->wait();
    sent->push_back({mention.id, text});
    if (*failure)
        std::rethrow_exception(*failure);
}

QCoro::Task<void> openThrough(QStringList *opened, std::shared_ptr<std::exception_ptr> failure,
                              QString url) {
    opened->push_back(url);
    if (*failure)
        std::rethrow_exception(*failure);
    co_return;
}

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override { setClock(&clock_); }
    void TearDown() override { setClock(nullptr); }

    std::unique_ptr<MentionPanel> open(const Mention &mention) {
        MentionPanelActions actions;
        actions.send = [this](Mention m, QString t) {
            return sendThrough(gate_.isOpen ? nullptr : &gate_, &sent_, failure_, std::move(m),
                               std::move(t));
        };
        actions.close = [this] { ++closes_; };
        actions.snooze = [this](QString id) { snoozed_ << id; };
        actions.dismiss = [this](QString id) { dismissed_ << id; };
        actions.open = [this](QString url) { return openThrough(&opened_, openFailure_, url); };
        return std::make_unique<MentionPanel>(mention, std::move(actions));
    }

    FixedClock clock_{QDateTime(QDate(2024, 6, 1), QTime(10, 30), QTimeZone::utc()),
                      QTimeZone::utc()};
    Gate gate_;
    std::vector<Sent> sent_;
    std::shared_ptr<std::exception_ptr> failure_ = std::make_shared<std::exception_ptr>();
    int closes_ = 0;
    QStringList snoozed_;
    QStringList dismissed_;
    QStringList opened_;
    std::shared_ptr<std::exception_ptr> openFailure_ = std::make_shared<std::exception_ptr>();
};

TEST_F(PanelTest, ShowsTheRecordAndStartsTheDraftFromItsPreparedReply) {
    Mention m = makeMention("slack-1", "2024-06-01T08:30:00.000Z", "week");
    m.fullContext = QStringLiteral("Line one\nline two\n\n  line three");
    m.draftReply = QStringLiteral("Thursday works — I'll start at 9.");
    auto panel = open(m);
    EXPECT_EQ(panel->draft(), *m.draftReply);
    EXPECT_EQ(panel->message(), QStringLiteral("Line one line two line three"));
    EXPECT_FALSE(panel->hasDue());
    EXPECT_EQ(panel->postedLabel(), QStringLiteral("Posted 2h ago"));
    EXPECT_EQ(panel->sendLabel(), QStringLiteral("Send reply"));
    EXPECT_TRUE(panel->sendEnabled());
    EXPECT_FALSE(panel->showError());

    // A due date shows on the pill whatever the bucket.
    Mention due = m;
    due.dueDate = QStringLiteral("Tomorrow");
    due.draftReply = QStringLiteral("something else");
    panel->setMention(due);
    EXPECT_TRUE(panel->hasDue());
    EXPECT_EQ(panel->dueLabel(), QStringLiteral("Due Tomorrow"));
    // Later changes of the record leave the draft alone.
    EXPECT_EQ(panel->draft(), *m.draftReply);

    // No prepared reply: an empty box.
    EXPECT_EQ(open(makeMention("slack-2", "2024-06-01T08:30:00.000Z"))->draft(), QString());
}

TEST_F(PanelTest, SendPassesTheDraftAsTypedAndShowsSendingMeanwhile) {
    auto panel = open(makeMention("slack-1", "2024-06-01T08:30:00.000Z"));
    panel->setDraft(QStringLiteral("  On it \n"));
    QSignalSpy sendingChanges(panel.get(), &MentionPanel::sendingChanged);
    panel->send();
    EXPECT_TRUE(panel->sending());
    EXPECT_EQ(panel->sendLabel(), QStringLiteral("Sending…"));
    EXPECT_FALSE(panel->sendEnabled());
    panel->send(); // ignored while sending
    gate_.open();
    ASSERT_TRUE(waitUntil([&] { return !panel->sending(); }));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].id, QStringLiteral("slack-1"));
    EXPECT_EQ(sent_[0].text, QStringLiteral("  On it \n"));
    EXPECT_FALSE(panel->showError());
    EXPECT_EQ(sendingChanges.count(), 2);

    // An empty draft is passed on too.
    panel->setDraft(QString());
    await(panel->sendReply());
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[1].text, QString());
}

TEST_F(PanelTest, AFailedSendShowsItsTextOrTheFallbackAndKeepsTheDraft) {
    gate_.open();
    struct Case {
        std::exception_ptr failure;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(std::runtime_error("Slack is not connected")),
         "Slack is not connected"},
        {std::make_exception_ptr(CommandError("HTTP request failed: timeout")),
         "HTTP request failed: timeout"},
        {std::make_exception_ptr(42), "Failed to send"},
        {std::make_exception_ptr(std::runtime_error("")), ""},
    };
    for (const Case &c : cases) {
        auto panel = open(makeMention("slack-1", "2024-06-01T08:30:00.000Z"));
        panel->setDraft(QStringLiteral("Draft stays"));
        *failure_ = c.failure;
        await(panel->sendReply());
        EXPECT_EQ(panel->error().toStdString(), c.expected);
        EXPECT_EQ(panel->showError(), *c.expected != '\0');
        EXPECT_FALSE(panel->sending());
        EXPECT_EQ(panel->draft(), QStringLiteral("Draft stays"));

        // Another try clears the error first.
        *failure_ = nullptr;
        await(panel->sendReply());
        EXPECT_FALSE(panel->showError());
    }
}

TEST_F(PanelTest, ClosingWhileSendingLetsTheSendFinishUnseen) {
    auto panel = open(makeMention("slack-1", "2024-06-01T08:30:00.000Z"));
    *failure_ = std::make_exception_ptr(std::runtime_error("too late to show"));
    panel->send();
    ASSERT_TRUE(panel->sending());
    panel.reset(); // the panel closes
    gate_.open();
    ASSERT_TRUE(waitUntil([&] { return sent_.size() == 1; }));
    EXPECT_EQ(sent_[0].id, QStringLiteral("slack-1"));
}

TEST_F(PanelTest, ASourceThatTakesNoRepliesSaysSoAndOnlyMarksDone) {
    gate_.open();
    Mention m = makeMention("jira-1", "2024-06-01T08:30:00.000Z");
    m.connectorId = m.source = QStringLiteral("jira");
    auto panel = open(m);
    EXPECT_TRUE(panel->canReply());
    EXPECT_EQ(panel->replyNote(), QString());
    EXPECT_EQ(panel->sendLabel(), QStringLiteral("Send reply"));

    panel->setNoReplySource(QStringLiteral("Jira & Confluence"));
    EXPECT_FALSE(panel->canReply());
    EXPECT_EQ(panel->replyNote(),
              QStringLiteral(
                  "Replies to Jira & Confluence are not sent from Tideloom — marking it done"));
    EXPECT_EQ(panel->sendLabel(), QStringLiteral("Mark done"));
    // The opener still decides what happens; the panel only words it.
    await(panel->sendReply());
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].id, QStringLiteral("jira-1"));
}

TEST_F(PanelTest, CloseSnoozeAndDismissAskTheOpener) {
    auto panel = open(makeMention("slack-9", "2024-06-01T08:30:00.000Z"));
    panel->close();
    panel->snooze();
    panel->dismiss();
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(snoozed_, QStringList{"slack-9"});
    EXPECT_EQ(dismissed_, QStringList{"slack-9"});
}

TEST_F(PanelTest, OpenAtTheSourceIsOfferedWithAnAddressAndShowsARefusal) {
    Mention m = makeMention("slack-1", "2024-06-01T08:30:00.000Z");
    m.url = QStringLiteral("https://acme.slack.com/archives/C1/p1");
    auto panel = open(m);
    // Without the source's name there is nothing to call the button.
    EXPECT_FALSE(panel->canOpen());
    QSignalSpy targetChanges(panel.get(), &MentionPanel::openTargetChanged);
    panel->setSourceName(QStringLiteral("Slack"));
    EXPECT_EQ(targetChanges.size(), 1);
    ASSERT_TRUE(panel->canOpen());
    EXPECT_EQ(panel->openLabel(), QStringLiteral("Open in Slack"));

    await(panel->openInBrowser());
    EXPECT_EQ(opened_, QStringList{m.url});
    EXPECT_FALSE(panel->showError());

    *openFailure_ = std::make_exception_ptr(
        std::runtime_error("Not allowed to open url https://evil.example/"));
    await(panel->openInBrowser());
    EXPECT_EQ(panel->error(), QStringLiteral("Not allowed to open url https://evil.example/"));
    *openFailure_ = nullptr;
    await(panel->openInBrowser());
    EXPECT_FALSE(panel->showError()) << "a later open clears the old refusal";

    // A record without an address offers nothing, and pressing does nothing.
    Mention bare = m;
    bare.url = QStringLiteral("  ");
    panel->setMention(bare);
    EXPECT_FALSE(panel->canOpen());
    EXPECT_EQ(panel->openLabel(), QString());
    const qsizetype before = opened_.size();
    panel->openAtSource();
    EXPECT_EQ(opened_.size(), before);
}

TEST(OnboardingForm, SubmitsTheTrimmedNameOnlyWhenFilledAndIdle) {
    QStringList submitted;
    OnboardingForm form([&](const QString &name) { submitted << name; });
    struct Case {
        const char *typed;
        bool filled;
        const char *submits; // nullptr: nothing
    };
    const std::vector<Case> cases = {
        {"", false, nullptr},
        {"   ", false, nullptr},
        {"\t\n ", false, nullptr},
        {"Mara", true, "Mara"},
        {"  Mara Quinn  ", true, "Mara Quinn"},
        {" night  shift ", true, "night  shift"},
    };
    for (const Case &c : cases) {
        submitted.clear();
        form.setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(form.filled(), c.filled) << c.typed;
        EXPECT_EQ(form.canSubmit(), c.filled) << c.typed;
        form.submit();
        if (c.submits)
            EXPECT_EQ(submitted, QStringList{QString::fromUtf8(c.submits)}) << c.typed;
        else
            EXPECT_TRUE(submitted.isEmpty()) << c.typed;
        // The field keeps exactly what was typed.
        EXPECT_EQ(form.text(), QString::fromUtf8(c.typed));
    }

    // While a save runs, nothing is submitted and Continue reads "Saving…".
    submitted.clear();
    form.setText(QStringLiteral("Mara"));
    form.setBusy(true);
    EXPECT_EQ(form.continueLabel(), QStringLiteral("Saving…"));
    EXPECT_FALSE(form.canSubmit());
    form.submit();
    EXPECT_TRUE(submitted.isEmpty());
    form.setBusy(false);
    EXPECT_EQ(form.continueLabel(), QStringLiteral("Continue"));

    // An empty error text shows no error line.
    form.setError(QString());
    EXPECT_FALSE(form.showError());
    form.setError(QStringLiteral("disk I/O error"));
    EXPECT_TRUE(form.showError());
}

} // namespace
