#include "ui/bridge/clock.h"
#include "ui/store/rowmapping.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tideloom::ui;

namespace {

TEST(TextForm, TimestampsAreUtcWithMillisecondsAndZ) {
    struct Case {
        QDateTime time;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {QDateTime(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc()), "2024-05-01T09:30:00.000Z"},
        {QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5, 7), QTimeZone::utc()),
         "2024-05-01T09:30:05.007Z"},
        // Another zone is rendered in UTC.
        {QDateTime(QDate(2024, 1, 1), QTime(1, 0, 0, 999), QTimeZone(3600 * 2)),
         "2023-12-31T23:00:00.999Z"},
        {QDateTime(QDate(999, 2, 3), QTime(4, 5, 6), QTimeZone::utc()), "0999-02-03T04:05:06.000Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isoTimestamp(c.time).toStdString(), c.expected);

    const FixedClock fixed(QDateTime(QDate(2030, 7, 8), QTime(12, 0, 0, 250), QTimeZone::utc()),
                           QTimeZone("Europe/Berlin"));
    setClock(&fixed);
    EXPECT_EQ(nowTimestamp().toStdString(), "2030-07-08T12:00:00.250Z");
    setClock(nullptr);
    EXPECT_EQ(boolText(true), QStringLiteral("true"));
    EXPECT_EQ(boolText(false), QStringLiteral("false"));
}

TEST(RowMapping, OptionalColumnsMapNullToAbsentAndKeepEmptyTexts) {
    const Json row = Json::parse(R"({
        "id": "slack-1", "connector_id": "slack", "source": "slack", "author": "Ann",
        "context_title": "#general", "snippet": "hi", "full_context": "hi", "url": "",
        "due_date": null, "urgency_bucket": "today", "draft_reply": "", "thread_id": null,
        "parent_id": "p", "status": "new", "created_at": "c", "updated_at": "u"})");
    const Mention m = mentionFromRow(row);
    EXPECT_EQ(m.id, QStringLiteral("slack-1"));
    EXPECT_EQ(m.contextTitle, QStringLiteral("#general"));
    EXPECT_FALSE(m.url.isNull()); // an empty link is a text, not a missing one
    EXPECT_TRUE(m.url.isEmpty());
    EXPECT_FALSE(m.dueDate.has_value());
    EXPECT_EQ(m.draftReply, std::optional<QString>(QString()));
    EXPECT_FALSE(m.draftReply->isNull());
    EXPECT_FALSE(m.threadId.has_value());
    EXPECT_EQ(m.parentId, std::optional<QString>(QStringLiteral("p")));

    // Back to values: the sixteen columns in order, absent fields as null.
    EXPECT_EQ(mentionValues(m), Json::parse(R"(["slack-1", "slack", "slack", "Ann", "#general",
        "hi", "hi", "", null, "today", "", null, "p", "new", "c", "u"])"));
    // Columns the row lacks read as missing; columns the record has no field for are ignored.
    const Mention partial = mentionFromRow(Json::parse(
        R"({"a": 1, "id": "x", "status": "done", "thread_id": "t", "url_extra": "?", "zz": 2})"));
    EXPECT_EQ(partial.id, QStringLiteral("x"));
    EXPECT_EQ(partial.status, QStringLiteral("done"));
    EXPECT_EQ(partial.threadId, std::optional<QString>(QStringLiteral("t")));
    EXPECT_TRUE(partial.author.isNull());
    EXPECT_TRUE(partial.url.isNull());
    EXPECT_TRUE(partial.updatedAt.isNull());
    EXPECT_FALSE(partial.dueDate.has_value());
    EXPECT_TRUE(mentionFromRow(Json()).id.isNull());

    Mention missing = m;
    missing.author = QString();
    EXPECT_TRUE(mentionValues(missing)[3].is_null());
}

// The list's rows text maps each row as the row objects map, and refuses any other shape.
TEST(RowMapping, RowsTextMapsLikeRowObjects) {
    const Json row = Json::parse(R"({
        "id": "slack-1", "connector_id": "slack", "source": "slack", "author": "Ann \u00e9",
        "context_title": "#general", "snippet": "a \"quoted\"\nline", "full_context": "hi",
        "url": "", "due_date": null, "urgency_bucket": "today", "draft_reply": "",
        "thread_id": null, "parent_id": "p", "status": "new", "created_at": "c",
        "updated_at": 5})");
    const Mention expected = mentionFromRow(row);
    const std::string text = Json::array({Json::array({"slack-1", "slack", "slack", "Ann \u00e9",
                                                       "#general", "a \"quoted\"\nline", "hi",
                                                       "", nullptr, "today", "", nullptr, "p",
                                                       "new", "c", 5}),
                                          mentionValues(expected)})
                                 .dump();
    const QList<Mention> read = mentionsFromRowsText(text);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0], expected);
    EXPECT_EQ(read[1], expected);
    EXPECT_FALSE(read[0].url.isNull());
    EXPECT_FALSE(read[0].draftReply->isNull());
    EXPECT_FALSE(read[0].dueDate.has_value());
    EXPECT_TRUE(mentionsFromRowsText("[]").isEmpty());

    for (const char *bad : {"", "{}", "[[]]", "[[\"a\"]]", R"([{"id":"x"}])", "[1]", "[[[1]]]",
                            "[\"x\"]", "[[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\","
                            "\"9\",\"10\",\"11\",\"12\",\"13\",\"14\",\"15\",\"16\",\"17\"]]",
                            "[[\"unterminated"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(mentionsFromRowsText(bad), std::runtime_error);
    }
}

TEST(RowMapping, ConnectionsMapTheirFiveColumns) {
    const Json row = Json::parse(R"({"connector_id": "outlook", "provider": "outlook",
        "connected_as": "Ann's mail", "status": "connected", "connected_at": "t"})");
    const Connection c = connectionFromRow(row);
    EXPECT_EQ(c, (Connection{"outlook", "outlook", "Ann's mail", "connected", "t"}));
    EXPECT_EQ(connectionValues(c),
              Json::parse(R"(["outlook", "outlook", "Ann's mail", "connected", "t"])"));
}

TEST(RowMapping, PreferencesReadStoredTextsOrDefaults) {
    EXPECT_EQ(preferencesFromMap({}), DEFAULT_PREFERENCES);
    EXPECT_FALSE(DEFAULT_PREFERENCES.userName.has_value());
    EXPECT_EQ(DEFAULT_PREFERENCES.digestCadence, QStringLiteral("twice_daily"));
    EXPECT_TRUE(DEFAULT_PREFERENCES.quietHoursEnabled);
    EXPECT_EQ(DEFAULT_PREFERENCES.quietHoursStart, QStringLiteral("21:00"));
    EXPECT_EQ(DEFAULT_PREFERENCES.quietHoursEnd, QStringLiteral("08:00"));
    EXPECT_FALSE(DEFAULT_PREFERENCES.lastDigestSentAt.has_value());

    struct Case {
        const char *stored;
        bool enabled;
    };
    for (const Case c : std::vector<Case>{
             {"true", true}, {"TRUE", false}, {"1", false}, {"", false}, {"false", false}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(preferencesFromMap({{"quietHoursEnabled", c.stored}}).quietHoursEnabled,
                  c.enabled);
    }

    const Preferences p = preferencesFromMap({{"userName", ""},
                                              {"digestCadence", "realtime"},
                                              {"quietHoursStart", "22:30"},
                                              {"quietHoursEnd", "07:15"},
                                              {"lastDigestSentAt", "2024-05-01T09:00:00.000Z"},
                                              {"unknownKey", "ignored"}});
    EXPECT_EQ(p.userName, std::optional<QString>(QString())); // empty, not none
    EXPECT_EQ(p.digestCadence, QStringLiteral("realtime"));
    EXPECT_TRUE(p.quietHoursEnabled);
    EXPECT_EQ(p.quietHoursStart, QStringLiteral("22:30"));
    EXPECT_EQ(p.quietHoursEnd, QStringLiteral("07:15"));
    EXPECT_EQ(p.lastDigestSentAt,
              std::optional<QString>(QStringLiteral("2024-05-01T09:00:00.000Z")));
}

} // namespace
