#include "ui/connectors/slack/slacktext.h"

#include <gtest/gtest.h>

using namespace tideloom::ui;

namespace {

TEST(SlackUserIds, FindsEachReferencedIdOnceInOrder) {
    struct Case {
        QString text;
        QStringList ids;
    };
    const Case cases[] = {
        {"no references", {}},
        {"<@U123> hi", {"U123"}},
        {"<@U1> and <@W2> and <@U1> again", {"U1", "W2"}},
        {"lower case <@u123> is not a reference", {}},
        {"<@U12|name> carries a label", {}},
        {"<@> is empty, <#C123> is a channel, <!here> a broadcast", {}},
        {"<@<@U9>>", {"U9"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slackUserIdsIn(c.text), c.ids) << c.text.toStdString();
}

TEST(ReplaceUserMentions, NamesKnownIdsAndLeavesUnknownOnesVisible) {
    const QHash<QString, QString> names{{"U0SELF", "you"}, {"U1", "Bo"}, {"U2", "Carol C"}};
    struct Case {
        QString text;
        QString replaced;
    };
    const Case cases[] = {
        {"<@U0SELF> can you look?", "@you can you look?"},
        {"<@U1> and <@U2>: <@U1>", "@Bo and @Carol C: @Bo"},
        {"ask <@U404>", "ask @U404"},
        {"nothing to replace <#C1|general>", "nothing to replace <#C1|general>"},
        {"", ""},
        {"<@u1> stays", "<@u1> stays"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replaceUserMentions(c.text, names), c.replaced) << c.text.toStdString();
}

TEST(ParseSlackPermalink, FindsChannelAndTimestamp) {
    struct Case {
        QString url;
        std::optional<SlackMessageRef> ref;
    };
    const Case cases[] = {
        {"https://acme.slack.com/archives/C024BE91L/p1712345678123456",
         SlackMessageRef{"C024BE91L", "1712345678.123456"}},
        {"https://acme.slack.com/archives/C024BE91L/"
         "p1712345678123456?thread_ts=1712345000.000100&cid=C024BE91L",
         SlackMessageRef{"C024BE91L", "1712345678.123456"}},
        {"http://127.0.0.1:9/archives/G1/p123456", SlackMessageRef{"G1", ".123456"}},
        {"http://x/archives/D1/p42", SlackMessageRef{"D1", ".42"}},
        {"http://x/archives/C1/p1234567", SlackMessageRef{"C1", "1.234567"}},
        // The first qualifying place counts.
        {"http://x/archives/c1/p1/archives/C2/p9999999", SlackMessageRef{"C2", "9.999999"}},
        {"https://acme.slack.com/team/U123", std::nullopt},
        {"https://acme.slack.com/archives/C024BE91L", std::nullopt},
        {"https://acme.slack.com/archives/C024BE91L/p", std::nullopt},
        {"https://acme.slack.com/archives/c024be91l/p1712345678123456", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseSlackPermalink(c.url), c.ref) << c.url.toStdString();
}

TEST(SlackTimestampText, TakesTheLeadingNumberToTheMillisecond) {
    struct Case {
        QString ts;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"1712345678.123456", "2024-04-05T19:34:38.123Z"},
        {"1712345678.123999", "2024-04-05T19:34:38.123Z"}, // the fraction is dropped, not rounded
        {"1700000000.001000", "2023-11-14T22:13:20.001Z"},
        {"1712345678", "2024-04-05T19:34:38.000Z"},
        {"1712345678.5", "2024-04-05T19:34:38.500Z"},
        {"1712345678.", "2024-04-05T19:34:38.000Z"},
        {"1712345678.123456xyz", "2024-04-05T19:34:38.123Z"},
        {"0", "1970-01-01T00:00:00.000Z"},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slackTimestampText(c.ts), c.text) << c.ts.toStdString();
}

} // namespace
