#include "ui/scheduling/digest.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tideloom::ui;

namespace {

QDateTime at(const char *localDateTime, const char *zone) {
    return QDateTime(QDateTime::fromString(QString::fromLatin1(localDateTime), Qt::ISODate).date(),
                     QDateTime::fromString(QString::fromLatin1(localDateTime), Qt::ISODate).time(),
                     QTimeZone(zone));
}

Preferences quietWindow(const QString &start, const QString &end, bool enabled = true) {
    Preferences p = DEFAULT_PREFERENCES;
    p.quietHoursEnabled = enabled;
    p.quietHoursStart = start;
    p.quietHoursEnd = end;
    return p;
}

} // namespace

TEST(DigestRules, PollRunsEveryFiveMinutes) {
    EXPECT_EQ(POLL_INTERVAL_MS, 5 * 60 * 1000);
}

TEST(DigestRules, SlotsPerCadence) {
    EXPECT_EQ(DIGEST_SLOTS.value(DigestCadence::TwiceDaily), QStringList({"09:00", "16:00"}));
    EXPECT_EQ(DIGEST_SLOTS.value(DigestCadence::OnceDaily), QStringList({"09:00"}));
    EXPECT_FALSE(DIGEST_SLOTS.contains(DigestCadence::Realtime));
}

TEST(DigestRules, MinutesOfDay) {
    struct Case {
        const char *text;
        std::optional<double> minutes;
    };
    const Case cases[] = {
        {"21:00", 1260},
        {"08:00", 480},
        {"00:00", 0},
        {"23:59", 1439},
        {"", 0},
        {"9", 540},
        {"08:", 480},
        {":30", 30},
        {"7:5", 425},
        {"12:30:59", 750},
        {" 08 : 15 ", 495},
        {"ab:00", std::nullopt},
        {"08:xx", std::nullopt},
        {"8h:00", std::nullopt},
        {"--1:00", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(minutesOfDay(QString::fromUtf8(c.text)), c.minutes);
    }
}

TEST(DigestRules, QuietHours) {
    struct Case {
        const char *start;
        const char *end;
        bool enabled;
        const char *localTime;
        bool quiet;
    };
    const Case cases[] = {
        // A window across midnight: the start minute is quiet, the end minute is not.
        {"21:00", "08:00", true, "2024-03-05T21:00:00", true},
        {"21:00", "08:00", true, "2024-03-05T07:59:00", true},
        {"21:00", "08:00", true, "2024-03-05T07:59:59", true},
        {"21:00", "08:00", true, "2024-03-05T08:00:00", false},
        {"21:00", "08:00", true, "2024-03-05T20:59:00", false},
        {"21:00", "08:00", true, "2024-03-05T20:59:59", false},
        {"21:00", "08:00", true, "2024-03-05T00:00:00", true},
        {"21:00", "08:00", true, "2024-03-05T12:00:00", false},
        // Disabled: never quiet, even inside the window.
        {"21:00", "08:00", false, "2024-03-05T23:00:00", false},
        {"21:00", "08:00", false, "2024-03-05T03:00:00", false},
        // A window within one day.
        {"12:00", "13:00", true, "2024-03-05T12:00:00", true},
        {"12:00", "13:00", true, "2024-03-05T12:59:30", true},
        {"12:00", "13:00", true, "2024-03-05T13:00:00", false},
        {"12:00", "13:00", true, "2024-03-05T11:59:00", false},
        // Equal bounds: never quiet.
        {"09:00", "09:00", true, "2024-03-05T09:00:00", false},
        // An empty bound is midnight.
        {"", "08:00", true, "2024-03-05T03:00:00", true},
        // An unreadable bound: never quiet.
        {"xx:00", "08:00", true, "2024-03-05T03:00:00", false},
        {"21:00", "8:oo", true, "2024-03-05T23:00:00", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end << " at " << c.localTime
                                        << (c.enabled ? "" : " (disabled)"));
        EXPECT_EQ(
            isQuietHours(quietWindow(c.start, c.end, c.enabled), at(c.localTime, "Europe/Berlin")),
            c.quiet);
    }
}

TEST(DigestRules, QuietHoursReadTheLocalClockOfTheGivenZone) {
    const QDateTime instant = QDateTime::fromString("2024-03-05T21:30:00.000Z", Qt::ISODateWithMs);
    const Preferences p = quietWindow("21:00", "08:00");
    EXPECT_TRUE(isQuietHours(p, instant.toTimeZone(QTimeZone("Europe/Berlin"))));     // 22:30
    EXPECT_TRUE(isQuietHours(p, instant.toTimeZone(QTimeZone("Asia/Tokyo"))));        // 06:30
    EXPECT_FALSE(isQuietHours(p, instant.toTimeZone(QTimeZone("America/New_York")))); // 16:30
}

TEST(DigestRules, QuietHoursDefaultToTheInjectedClock) {
    FixedClock fixed(QDateTime::fromString("2024-03-05T21:30:00.000Z", Qt::ISODateWithMs),
                     QTimeZone("America/New_York"));
    setClock(&fixed);
    const Preferences p = quietWindow("21:00", "08:00");
    EXPECT_FALSE(isQuietHours(p)); // 16:30 in New York
    fixed.setZone(QTimeZone("Europe/Berlin"));
    EXPECT_TRUE(isQuietHours(p)); // 22:30 in Berlin
    setClock(nullptr);
}

TEST(DigestRules, LatestDueDigestSlot) {
    struct Case {
        const char *cadence;
        std::optional<QString> lastDigestSentAt; // UTC; Berlin is UTC+1 in March
        const char *now;                         // Berlin local time
        std::optional<QString> slot;             // UTC text
    };
    const std::optional<QString> none;
    const QString yesterday16 = "2024-03-04T15:00:00.000Z";
    const QString today09 = "2024-03-05T08:00:00.000Z";
    const QString today16 = "2024-03-05T15:00:00.000Z";
    const Case cases[] = {
        // A day of "twice_daily" after yesterday's 16:00 digest.
        {"twice_daily", yesterday16, "2024-03-05T00:05:00", none},
        {"twice_daily", yesterday16, "2024-03-05T08:59:00", none},
        {"twice_daily", yesterday16, "2024-03-05T09:00:00", today09},
        {"twice_daily", yesterday16, "2024-03-05T09:03:00", today09},
        {"twice_daily", today09, "2024-03-05T09:08:00", none},
        {"twice_daily", today09, "2024-03-05T15:59:59", none},
        {"twice_daily", today09, "2024-03-05T16:01:00", today16},
        {"twice_daily", today16, "2024-03-05T23:59:00", none},
        // Both slots passed unhandled: one digest, for the later slot.
        {"twice_daily", yesterday16, "2024-03-05T17:00:00", today16},
        // Never handled: every slot of today so far is after the epoch.
        {"twice_daily", none, "2024-03-05T09:03:00", today09},
        {"twice_daily", none, "2024-03-05T08:00:00", none},
        // A slot handled earlier than a stored bound is not due again.
        {"twice_daily", QString("2024-03-05T08:00:00.001Z"), "2024-03-05T10:00:00", none},
        {"once_daily", yesterday16, "2024-03-05T09:03:00", today09},
        {"once_daily", today09, "2024-03-05T16:01:00", none},
        {"once_daily", none, "2024-03-05T08:59:59", none},
        {"realtime", none, "2024-03-05T09:03:00", none},
        {"realtime", yesterday16, "2024-03-05T16:01:00", none},
        // A stored time that cannot be read leaves no slot after it.
        {"twice_daily", QString("not a time"), "2024-03-05T16:01:00", none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.cadence << " last=" << c.lastDigestSentAt.value_or("none").toStdString()
                     << " now=" << c.now);
        const auto slot =
            latestDueDigestSlot(c.cadence, c.lastDigestSentAt, at(c.now, "Europe/Berlin"));
        ASSERT_EQ(slot.has_value(), c.slot.has_value());
        if (slot)
            EXPECT_EQ(utcTimestampText(*slot), *c.slot);
    }
}

TEST(DigestRules, SlotsBelongToTheLocalCalendarDay) {
    // 09:03 in Auckland (UTC+13 in March) is still the previous day in UTC.
    const QDateTime now = at("2024-03-05T09:03:00", "Pacific/Auckland");
    const auto slot = latestDueDigestSlot("twice_daily", "2024-03-04T03:00:00.000Z", now);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(utcTimestampText(*slot), "2024-03-04T20:00:00.000Z");

    // Just after local midnight, yesterday's unhandled 16:00 slot is not delivered.
    const auto afterMidnight = latestDueDigestSlot("twice_daily", "2024-03-03T20:00:00.000Z",
                                                   at("2024-03-05T00:05:00", "Pacific/Auckland"));
    EXPECT_FALSE(afterMidnight.has_value());
}

TEST(DigestRules, UnknownCadenceFails) {
    for (const char *cadence : {"hourly", "", "Twice_Daily", "weekly"}) {
        SCOPED_TRACE(cadence);
        try {
            latestDueDigestSlot(cadence, std::nullopt, at("2024-03-05T09:03:00", "UTC"));
            ADD_FAILURE() << "no failure";
        } catch (const UnknownCadenceError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Unknown digest cadence \"" + std::string(cadence) + "\"");
        }
    }
}

TEST(DigestRules, NotificationTexts) {
    auto item = [](const char *id, const char *title, const char *author) {
        Mention m;
        m.id = id;
        m.contextTitle = QString::fromUtf8(title);
        m.author = QString::fromUtf8(author);
        return m;
    };
    const Mention a = item("slack-1", "#launch", "Ada Lovelace");
    const Mention b = item("slack-2", "#ops", "Grace Hopper");
    const Mention c = item("outlook-3", "Quarterly plan", "Linus");

    const NotificationText one = notificationTextFor({a});
    EXPECT_EQ(one.title.toUtf8(), QByteArray("1 new thing needs you"));
    EXPECT_EQ(one.body.toUtf8(), QByteArray("#launch \xC2\xB7 Ada Lovelace"));

    const NotificationText two = notificationTextFor({a, b});
    EXPECT_EQ(two.title.toUtf8(), QByteArray("2 new things need you"));
    EXPECT_EQ(two.body.toUtf8(), QByteArray("Open Tideloom to see what's new."));

    const NotificationText three = notificationTextFor({a, b, c});
    EXPECT_EQ(three.title.toUtf8(), QByteArray("3 new things need you"));
    EXPECT_EQ(three.body.toUtf8(), QByteArray("Open Tideloom to see what's new."));

    QList<Mention> many;
    for (int i = 0; i < 12; ++i)
        many.append(item("slack-x", "#x", "y"));
    EXPECT_EQ(notificationTextFor(many).title, "12 new things need you");
}

// What the desktop gets besides the text: the tag a click reports and a repeat replaces, and
// the category when all items are of one kind.
TEST(DigestRules, NotificationTagsAndCategories) {
    auto item = [](const char *id, const char *connector) {
        Mention m;
        m.id = id;
        m.connectorId = connector;
        return m;
    };
    const Mention slack = item("slack-1", "slack");
    const Mention slack2 = item("slack-2", "slack");
    const Mention mail = item("outlook-3", "outlook");
    const Mention jira = item("jira-4", "jira");
    const struct {
        QList<Mention> items;
        const char *tag;
        const char *category;
    } cases[] = {
        {{slack}, "mention:slack-1", "im.received"},
        {{mail}, "mention:outlook-3", "email.arrived"},
        {{jira}, "mention:jira-4", ""},
        {{slack, slack2}, "digest", "im.received"},
        {{slack, mail}, "digest", ""},
        {{mail, mail}, "digest", "email.arrived"},
    };
    for (const auto &c : cases) {
        const NotificationText text = notificationTextFor(c.items);
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(text.tag, QString::fromLatin1(c.tag));
        EXPECT_EQ(text.category, QString::fromLatin1(c.category));
    }
}

TEST(DigestRules, TimestampTextIsUtcWithMilliseconds) {
    EXPECT_EQ(utcTimestampText(at("2024-03-05T09:00:00", "Europe/Berlin")),
              "2024-03-05T08:00:00.000Z");
    EXPECT_EQ(utcTimestampText(at("2024-07-05T16:00:00", "America/New_York")),
              "2024-07-05T20:00:00.000Z");
}
