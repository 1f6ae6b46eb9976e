#include "ui/app/waitingsummary.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tideloom::ui;

namespace {

Mention mention(const char *id, const QString &status) {
    Mention m;
    m.id = QString::fromLatin1(id);
    m.status = status;
    return m;
}

// One step in the life of the tray: the list after a sync or a status change, whether the user
// had the window in front, and what the tray then shows.
struct Step {
    const char *what;
    QList<Mention> mentions;
    bool looking;
    int count;
    bool unseen;
};

TEST(WaitingSummary, CountsWaitingMentionsAndMarksThoseNotYetSeen) {
    const QString fresh = MentionStatus::New;
    const QString done = QStringLiteral("done");
    const QString snoozed = QStringLiteral("snoozed");
    const std::vector<Step> steps = {
        {"start-up list seen in the window",
         {mention("a", fresh), mention("b", done)},
         true,
         1,
         false},
        {"a poll brings one while hidden",
         {mention("a", fresh), mention("c", fresh)},
         false,
         2,
         true},
        {"one snoozed, the new one still unseen",
         {mention("a", snoozed), mention("c", fresh)},
         false,
         1,
         true},
        {"the unseen one handled elsewhere",
         {mention("a", snoozed), mention("c", done)},
         false,
         0,
         false},
        {"it comes back: new again", {mention("a", snoozed), mention("c", fresh)}, false, 1, true},
    };
    WaitingSummary summary;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        summary.setMentions(step.mentions, step.looking);
        EXPECT_EQ(summary.count(), step.count);
        EXPECT_EQ(summary.unseen(), step.unseen);
    }

    QSignalSpy changed(&summary, &WaitingSummary::changed);
    summary.markSeen();
    EXPECT_FALSE(summary.unseen());
    EXPECT_EQ(summary.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    // Nothing changes, nothing is announced.
    summary.markSeen();
    summary.setMentions({mention("a", snoozed), mention("c", fresh)}, false);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
