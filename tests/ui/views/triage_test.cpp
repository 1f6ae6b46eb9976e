#include "tests/ui/app/uifixture.h"
#include "ui/bridge/clock.h"
#include "ui/theme/tokens.h"
#include "ui/views/triagemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tideloom::ui;
using tideloom::test::makeMention;

namespace {

QDateTime at(int hour, int minute, const QTimeZone &zone = QTimeZone::utc()) {
    return QDateTime(QDate(2024, 6, 1), QTime(hour, minute), zone);
}

Mention withStatus(Mention m, const QString &status) {
    m.status = status;
    return m;
}

TEST(Greeting, FollowsTheLocalHour) {
    struct Case {
        int hour, minute;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {0, 0, "Good morning"},    {5, 30, "Good morning"},    {11, 59, "Good morning"},
        {12, 0, "Good afternoon"}, {17, 59, "Good afternoon"}, {18, 0, "Good evening"},
        {23, 59, "Good evening"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(greeting(at(c.hour, c.minute)).toStdString(), c.expected)
            << c.hour << ":" << c.minute;

    // The hour is the local one: 10:30 UTC is 19:30 in Tokyo.
    const QDateTime utc(QDate(2024, 6, 1), QTime(10, 30), QTimeZone::utc());
    EXPECT_EQ(greeting(utc.toTimeZone(QTimeZone("Asia/Tokyo"))), QStringLiteral("Good evening"));
}

TEST(TriageHeading, AddsANameOnlyWhenThereIsOne) {
    const QString hello = QStringLiteral("Good morning");
    EXPECT_EQ(triageHeading(hello, std::nullopt), hello);
    EXPECT_EQ(triageHeading(hello, QString()), hello);
    EXPECT_EQ(triageHeading(hello, QStringLiteral("Mara Quinn")),
              QStringLiteral("Good morning, Mara Quinn"));
}

TEST(CountLine, OneThingIsSingularEveryOtherNumberPlural) {
    const std::vector<std::pair<int, const char *>> cases = {
        {0, "0 things are waiting for you."},   {1, "1 thing is waiting for you."},
        {2, "2 things are waiting for you."},   {11, "11 things are waiting for you."},
        {21, "21 things are waiting for you."}, {10000, "10000 things are waiting for you."},
    };
    for (const auto &[n, expected] : cases)
        EXPECT_EQ(waitingCountLine(n).toStdString(), expected);
}

TEST(TriageSections, WaitingMentionsByBucketInFixedOrder) {
    // Newest first, as the store lists them.
    const QList<Mention> mentions = {
        makeMention("s1", "2024-06-01T10:00:00.000Z", "someday"),
        makeMention("t1", "2024-06-01T09:00:00.000Z", "today"),
        withStatus(makeMention("o-snoozed", "2024-06-01T08:30:00.000Z", "overdue"),
                   MentionStatus::Snoozed),
        makeMention("o1", "2024-06-01T08:00:00.000Z", "overdue"),
        withStatus(makeMention("t-done", "2024-06-01T07:30:00.000Z", "today"), MentionStatus::Done),
        withStatus(makeMention("t-draft", "2024-06-01T07:15:00.000Z", "today"),
                   MentionStatus::DraftReady),
        makeMention("t2", "2024-06-01T07:00:00.000Z", "today"),
        makeMention("o2", "2024-06-01T06:00:00.000Z", "overdue"),
    };
    const QList<TriageSection> sections = triageSections(mentions);
    ASSERT_EQ(sections.size(), 3); // no "week" section
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"Overdue", {"o1", "o2"}}, {"Today", {"t1", "t2"}}, {"Someday", {"s1"}}};
    for (qsizetype i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].label, expected[i].first);
        QStringList ids;
        for (const Mention &m : sections[i].items)
            ids << m.id;
        EXPECT_EQ(ids, expected[i].second) << sections[i].label.toStdString();
    }
    EXPECT_EQ(waitingMentions(mentions).size(), 5);
    EXPECT_TRUE(triageSections({}).isEmpty());
    EXPECT_EQ(BUCKET_SECTIONS.at(2).label, QStringLiteral("This week"));
}

class TriageModelTest : public ::testing::Test {
  protected:
    void SetUp() override { setClock(&clock_); }
    void TearDown() override { setClock(nullptr); }

    QVariant role(int row, TriageModel::Roles role) const {
        return model_.data(model_.index(row), role);
    }

    // 14:00 local (UTC).
    FixedClock clock_{QDateTime(QDate(2024, 6, 1), QTime(14, 0), QTimeZone::utc()),
                      QTimeZone::utc()};
    TriageModel model_;
    QAbstractItemModelTester tester_{&model_,
                                     QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TriageModelTest, EmptyListGreetsAndCountsZero) {
    model_.setMentions({});
    EXPECT_EQ(model_.rowCount(), 0);
    EXPECT_TRUE(model_.empty());
    EXPECT_EQ(model_.heading(), QStringLiteral("Good afternoon"));
    EXPECT_EQ(model_.countLine(), QStringLiteral("0 things are waiting for you."));

    model_.setUserName(QStringLiteral("Mara"));
    EXPECT_EQ(model_.heading(), QStringLiteral("Good afternoon, Mara"));
}

TEST_F(TriageModelTest, SectionsBecomeHeaderRowsFollowedByCards) {
    Mention due = makeMention("t1", "2024-06-01T13:00:00.000Z", "today");
    due.dueDate = QStringLiteral("Fri 5pm");
    Mention multiLine = makeMention("t2", "2024-06-01T11:00:00.000Z", "today");
    multiLine.snippet = QStringLiteral("  First line\n\nsecond   line\tand more  ");
    const Mention overdue = makeMention("o1", "2024-05-30T14:00:00.000Z", "overdue");
    model_.setMentions(
        {due, multiLine, overdue,
         withStatus(makeMention("x", "2024-06-01T12:00:00.000Z"), MentionStatus::Snoozed)});

    ASSERT_EQ(model_.rowCount(), 5);
    EXPECT_EQ(model_.countLine(), QStringLiteral("3 things are waiting for you."));
    EXPECT_FALSE(model_.empty());
    const std::vector<std::pair<QString, QString>> shape = {
        {"header", "overdue"}, {"card", "o1"}, {"header", "today"}, {"card", "t1"}, {"card", "t2"}};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(role(row, TriageModel::KindRole).toString(), shape[row].first);
        const auto key =
            shape[row].first == "header" ? TriageModel::BucketRole : TriageModel::MentionIdRole;
        EXPECT_EQ(role(row, key).toString(), shape[row].second) << row;
    }
    EXPECT_EQ(role(0, TriageModel::LabelRole).toString(), QStringLiteral("Overdue"));
    EXPECT_EQ(role(0, TriageModel::CountRole).toInt(), 1);
    EXPECT_EQ(role(2, TriageModel::CountRole).toInt(), 2);
    EXPECT_EQ(role(2, TriageModel::DotColorRole).value<QColor>(), QColor::fromRgba(tokens::today));
    EXPECT_EQ(model_.mentionIdAt(3), QStringLiteral("t1"));
    EXPECT_EQ(model_.mentionIdAt(2), QString());

    // The last card of a section gets the section's space below it.
    EXPECT_TRUE(role(1, TriageModel::LastInSectionRole).toBool());
    EXPECT_FALSE(role(3, TriageModel::LastInSectionRole).toBool());
    EXPECT_TRUE(role(4, TriageModel::LastInSectionRole).toBool());

    // A due date shows on a pill in the bucket's colours; otherwise the relative time shows.
    EXPECT_TRUE(role(3, TriageModel::HasDueRole).toBool());
    EXPECT_EQ(role(3, TriageModel::DueTextRole).toString(), QStringLiteral("Fri 5pm"));
    EXPECT_EQ(role(3, TriageModel::DueBackgroundRole).value<QColor>(),
              QColor::fromRgba(tokens::todayBg));
    EXPECT_EQ(role(3, TriageModel::DueForegroundRole).value<QColor>(),
              QColor::fromRgba(tokens::today));
    EXPECT_FALSE(role(4, TriageModel::HasDueRole).toBool());
    EXPECT_EQ(role(4, TriageModel::RelativeTimeRole).toString(), QStringLiteral("3h ago"));
    EXPECT_EQ(role(1, TriageModel::RelativeTimeRole).toString(), QStringLiteral("2d ago"));

    // The snippet is one line of running text; the card then cuts it with an ellipsis.
    EXPECT_EQ(role(4, TriageModel::SnippetRole).toString(),
              QStringLiteral("First line second line and more"));
    EXPECT_EQ(role(4, TriageModel::BylineRole).toString(),
              QStringLiteral("· \u2068Priya Raman\u2069"));
}

TEST_F(TriageModelTest, AWaitingMentionInAnUnknownBucketCountsButHasNoSection) {
    model_.setMentions({makeMention("t1", "2024-06-01T13:00:00.000Z", "today"),
                        makeMention("x1", "2024-06-01T12:00:00.000Z", "later")});
    EXPECT_EQ(model_.countLine(), QStringLiteral("2 things are waiting for you."));
    ASSERT_EQ(model_.rowCount(), 2);
    EXPECT_EQ(model_.mentionIdAt(1), QStringLiteral("t1"));
}

TEST_F(TriageModelTest, AnEmptyDueTextCountsAsNoDueDate) {
    Mention m = makeMention("t1", "2024-06-01T13:59:00.000Z");
    m.dueDate = QString();
    model_.setMentions({m});
    EXPECT_FALSE(role(1, TriageModel::HasDueRole).toBool());
    EXPECT_EQ(role(1, TriageModel::RelativeTimeRole).toString(), QStringLiteral("1m ago"));
}

TEST_F(TriageModelTest, TheSameRowsRefreshInPlaceAndNewRowsRebuild) {
    const Mention a = makeMention("a", "2024-06-01T13:00:00.000Z");
    const Mention b = makeMention("b", "2024-06-01T12:00:00.000Z");
    model_.setMentions({a, b});
    QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model_, &QAbstractItemModel::dataChanged);

    // A poll that brings the same list: the relative times move on, the list is not rebuilt.
    clock_.advanceSecs(3600);
    model_.setMentions({a, b});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(role(1, TriageModel::RelativeTimeRole).toString(), QStringLiteral("2h ago"));

    // New words on the same mentions also update in place.
    Mention edited = a;
    edited.snippet = QStringLiteral("Edited at the source");
    model_.setMentions({edited, b});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(role(1, TriageModel::SnippetRole).toString(), QStringLiteral("Edited at the source"));

    // The greeting is read at each redraw too.
    clock_.set(QDateTime(QDate(2024, 6, 1), QTime(19, 0), QTimeZone::utc()));
    model_.setMentions({a, b});
    EXPECT_EQ(model_.heading(), QStringLiteral("Good evening"));

    // A mention that goes takes its row with it; the list is not rebuilt.
    QSignalSpy removed(&model_, &QAbstractItemModel::rowsRemoved);
    model_.setMentions({b});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model_.rowCount(), 2);
}

// A change to the list (a poll bringing an item, a snooze, a dismiss, a bucket moving on)
// inserts, removes or moves the rows it touches: every row that stays keeps its place in the
// view (a persistent index follows it), the current card stays current, and the rows come out
// as a fresh build of the new list would make them.
TEST_F(TriageModelTest, AChangeKeepsTheRowsThatStayAndTheCurrentCard) {
    const Mention o1 = makeMention("o1", "2024-06-01T09:00:00.000Z", "overdue");
    const Mention t1 = makeMention("t1", "2024-06-01T13:00:00.000Z", "today");
    const Mention t2 = makeMention("t2", "2024-06-01T12:00:00.000Z", "today");
    const Mention t3 = makeMention("t3", "2024-06-01T11:00:00.000Z", "today");
    const Mention w1 = makeMention("w1", "2024-06-01T10:00:00.000Z", "week");
    const QList<Mention> start = {t1, t2, t3, w1, o1};
    struct Case {
        const char *change;
        QList<Mention> after;
    };
    const std::vector<Case> cases = {
        {"a poll brings one new item", {makeMention("n", "2024-06-01T13:30:00.000Z", "today"),
                                        t1, t2, t3, w1, o1}},
        {"a card above the current one is snoozed",
         {withStatus(t1, MentionStatus::Snoozed), t2, t3, w1, o1}},
        {"the only card of a section is dismissed",
         {t1, t2, t3, w1, withStatus(o1, MentionStatus::Done)}},
        {"a card moves to another bucket", {t1, t2, makeMention("t3", t3.createdAt, "week"), w1,
                                            o1}},
        {"a new section appears above", {t1, t2, t3, w1, o1,
                                         makeMention("s1", "2024-06-01T08:00:00.000Z",
                                                     "someday")}},
    };
    auto rowsOf = [](const TriageModel &model) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            rows << index.data(TriageModel::KindRole).toString() + " " +
                        index.data(TriageModel::BucketRole).toString() + " " +
                        index.data(TriageModel::MentionIdRole).toString() + " " +
                        index.data(TriageModel::CountRole).toString() + " " +
                        index.data(TriageModel::LastInSectionRole).toString();
        }
        return rows;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        TriageModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setMentions(start);
        model.setCurrentMentionId(QStringLiteral("t2"));
        QList<QPersistentModelIndex> held;
        QStringList heldIds;
        for (int row = 0; row < model.rowCount(); ++row) {
            held << QPersistentModelIndex(model.index(row));
            heldIds << model.index(row).data(TriageModel::MentionIdRole).toString();
        }
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        model.setMentions(c.after);

        EXPECT_EQ(resets.count(), 0);
        TriageModel fresh;
        fresh.setMentions(c.after);
        EXPECT_EQ(rowsOf(model), rowsOf(fresh));
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (held.at(i).isValid() && !heldIds.at(i).isEmpty())
                EXPECT_EQ(held.at(i).data(TriageModel::MentionIdRole).toString(), heldIds.at(i));
        }
        // The current card's row is still there, still current.
        const QPersistentModelIndex &current = held.at(heldIds.indexOf(QStringLiteral("t2")));
        ASSERT_TRUE(current.isValid());
        EXPECT_EQ(current.row(), model.currentRow());
        EXPECT_TRUE(current.data(TriageModel::CurrentRole).toBool());
    }
}

TEST_F(TriageModelTest, TenThousandMentionsMakeOneRowEach) {
    QList<Mention> many;
    const QStringList buckets = {"overdue", "today", "week", "someday"};
    for (int i = 0; i < 10000; ++i)
        many.append(
            makeMention(QStringLiteral("m%1").arg(i), "2024-06-01T10:00:00.000Z", buckets[i % 4]));
    model_.setMentions(many);
    EXPECT_EQ(model_.rowCount(), 10004);
    EXPECT_EQ(model_.countLine(), QStringLiteral("10000 things are waiting for you."));
    EXPECT_EQ(role(0, TriageModel::CountRole).toInt(), 2500);
}

} // namespace
