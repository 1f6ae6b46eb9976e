#include "tests/ui/app/uifixture.h"
#include "ui/bridge/clock.h"
#include "ui/views/mapmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tideloom::ui;
using tideloom::test::makeMention;

namespace {

// A mention for the board: id, thread (empty: none; "-": the empty text), time, status.
Mention item(const char *id, const char *thread, const char *time,
             const QString &status = MentionStatus::New, const char *source = "slack") {
    Mention m =
        makeMention(QString::fromLatin1(id), QStringLiteral("2024-06-01T%1:00.000Z").arg(time));
    m.source = QString::fromLatin1(source);
    m.connectorId = m.source;
    m.status = status;
    if (QByteArray(thread) == "-")
        m.threadId = QString();
    else if (*thread)
        m.threadId = QString::fromLatin1(thread);
    return m;
}

QStringList idsOf(const QList<Mention> &mentions) {
    QStringList ids;
    for (const Mention &m : mentions)
        ids << m.id;
    return ids;
}

TEST(MapBoard, GroupsAndLooseCards) {
    struct Case {
        const char *name;
        QList<Mention> mentions; // newest first, as listed
        std::vector<QStringList> groups;
        QStringList loose;
    };
    const std::vector<Case> cases = {
        {"two of one thread: the older is the hub",
         {item("later", "T1", "10:05"), item("earlier", "T1", "10:00")},
         {{"earlier", "later"}},
         {}},
        {"a thread with one waiting member stands alone after the unthreaded ones",
         {item("lone", "T1", "10:09"), item("t1-done", "T1", "10:08", MentionStatus::Done),
          item("plain", "", "10:07"), item("t1-snoozed", "T1", "10:06", MentionStatus::Snoozed),
          item("empty-thread", "-", "10:05")},
         {},
         {"plain", "empty-thread", "lone"}},
        {"an Outlook conversation groups like a Slack thread",
         {item("mail-2", "conv-AAQk", "09:30", MentionStatus::New, "outlook"),
          item("mail-1", "conv-AAQk", "09:10", MentionStatus::New, "outlook")},
         {{"mail-1", "mail-2"}},
         {}},
        {"groups keep the order their threads were first met",
         {item("b2", "B", "10:05"), item("a2", "A", "10:04"), item("b1", "B", "10:03"),
          item("x", "", "10:02"), item("a1", "A", "10:01"), item("c1", "C", "10:00")},
         {{"b1", "b2"}, {"a1", "a2"}},
         {"x", "c1"}},
        {"members sort by created time as text; ties keep their order",
         {item("m3", "T", "10:00"), item("m1", "T", "09:00"), item("m2", "T", "10:00")},
         {{"m1", "m3", "m2"}},
         {}},
        {"only snoozed and done: an empty board",
         {item("s", "T", "10:00", MentionStatus::Snoozed),
          item("d", "T", "09:00", MentionStatus::Done)},
         {},
         {}},
    };
    for (const Case &c : cases) {
        const MapBoard board = mapBoard(c.mentions);
        ASSERT_EQ(board.groups.size(), qsizetype(c.groups.size())) << c.name;
        for (std::size_t i = 0; i < c.groups.size(); ++i)
            EXPECT_EQ(idsOf(board.groups[qsizetype(i)]), c.groups[i]) << c.name;
        EXPECT_EQ(idsOf(board.loose), c.loose) << c.name;
        EXPECT_EQ(board.empty(), c.groups.empty() && c.loose.isEmpty()) << c.name;
    }
}

TEST(MapBoard, ItemsPerLine) {
    // Items are 220 wide and 40 apart.
    const std::vector<std::pair<qreal, int>> cases = {
        {0, 1}, {219, 1}, {220, 1}, {479, 1}, {480, 2}, {739, 2}, {740, 3}, {906, 3}, {1000, 4}};
    for (const auto &[width, expected] : cases)
        EXPECT_EQ(mapItemsPerRow(width), expected) << width;
}

class MapModelTest : public ::testing::Test {
  protected:
    void SetUp() override { setClock(&clock_); }
    void TearDown() override { setClock(nullptr); }

    QVariantList itemsOfLine(int line) const {
        return model_.data(model_.index(line), MapModel::ItemsRole).toList();
    }

    FixedClock clock_{QDateTime(QDate(2024, 6, 1), QTime(10, 30), QTimeZone::utc()),
                      QTimeZone::utc()};
    MapModel model_;
    QAbstractItemModelTester tester_{&model_,
                                     QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(MapModelTest, LinesHoldGroupsThenLooseCards) {
    model_.setAvailableWidth(740); // three to a line
    QSignalSpy emptied(&model_, &MapModel::emptyChanged);
    model_.setMentions({item("b2", "B", "10:20"), item("a2", "A", "10:10"),
                        item("b1", "B", "10:05"), item("x", "", "10:02"), item("a1", "A", "10:00"),
                        item("y", "", "09:00")});
    EXPECT_EQ(emptied.count(), 1);
    EXPECT_FALSE(model_.empty());
    ASSERT_EQ(model_.rowCount(), 2);

    const QVariantList first = itemsOfLine(0);
    ASSERT_EQ(first.size(), 3);
    const QVariantMap group = first[0].toMap();
    EXPECT_EQ(group["kind"].toString(), QStringLiteral("group"));
    const QVariantList cards = group["cards"].toList();
    ASSERT_EQ(cards.size(), 2);
    const QVariantMap hub = cards[0].toMap();
    EXPECT_EQ(hub["mentionId"].toString(), QStringLiteral("b1"));
    EXPECT_TRUE(hub["hub"].toBool());
    EXPECT_FALSE(hub["dashed"].toBool());
    EXPECT_EQ(hub["metaLine"].toString(), QStringLiteral("\u2068Priya Raman\u2069 · 25m ago"));
    EXPECT_FALSE(cards[1].toMap()["hub"].toBool());
    EXPECT_EQ(first[1].toMap()["kind"].toString(), QStringLiteral("group"));
    const QVariantMap loose = first[2].toMap();
    EXPECT_EQ(loose["kind"].toString(), QStringLiteral("loose"));
    const QVariantMap looseCard = loose["cards"].toList()[0].toMap();
    EXPECT_EQ(looseCard["mentionId"].toString(), QStringLiteral("x"));
    EXPECT_TRUE(looseCard["dashed"].toBool());
    EXPECT_FALSE(looseCard["hub"].toBool());

    const QVariantList second = itemsOfLine(1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].toMap()["cards"].toList()[0].toMap()["mentionId"].toString(),
              QStringLiteral("y"));

    // A narrower board wraps sooner.
    model_.setAvailableWidth(480);
    EXPECT_EQ(model_.itemsPerRow(), 2);
    EXPECT_EQ(model_.rowCount(), 2);
    model_.setAvailableWidth(300);
    EXPECT_EQ(model_.rowCount(), 4);
}

TEST_F(MapModelTest, ARedrawOfTheSameBoardKeepsItsLines) {
    model_.setAvailableWidth(740);
    const QList<Mention> list = {item("a2", "A", "10:10"), item("a1", "A", "10:00")};
    model_.setMentions(list);
    QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
    model_.setMentions(list);
    EXPECT_EQ(resets.count(), 0);

    // Lines that go are removed, not the board rebuilt, so the view keeps its place.
    QSignalSpy emptied(&model_, &MapModel::emptyChanged);
    QSignalSpy removed(&model_, &QAbstractItemModel::rowsRemoved);
    model_.setMentions({});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_TRUE(model_.empty());
    EXPECT_EQ(model_.rowCount(), 0);
    EXPECT_EQ(emptied.count(), 1);
}

} // namespace
