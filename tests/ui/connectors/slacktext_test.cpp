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
        {"<@U12|name> carries a label", {"U12"}},
        {"<@U12|name> and <@U12> are one user", {"U12"}},
        {"<@> is empty, <#C123> is a channel, <!here> a broadcast", {}},
        {"<@<@U9>>", {"U9"}},
        {"&lt;@U7&gt; was typed, not written as a reference", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slackUserIdsIn(c.text), c.ids) << c.text.toStdString();
}

TEST(DecodeSlackText, MakesEveryReferenceAndEntityReadable) {
    const SlackNames names{{{"U0SELF", "you"}, {"U1", "Bo"}, {"U2", "Carol C"}},
                           {{"C0KNOWN", "launch"}}};
    struct Case {
        QString text;
        QString readable;
    };
    const Case cases[] = {
        // users: the looked-up name first, then the label, then the id
        {"<@U0SELF> can you look?", "@you can you look?"},
        {"<@U1> and <@U2>: <@U1>", "@Bo and @Carol C: @Bo"},
        {"ask <@U404>", "ask @U404"},
        {"<@U1|bobby> wins over nothing", "@Bo wins over nothing"},
        {"<@U404|dana> is only labelled", "@dana is only labelled"},
        {"<@U404|@dana> keeps one sign", "@dana keeps one sign"},
        {"<@U404|> has an empty label", "@U404 has an empty label"},
        // channels
        {"see <#C024BE7LR|general>", "see #general"},
        {"see <#C0KNOWN>", "see #launch"},
        {"see <#C0UNKNOWN>", "see #C0UNKNOWN"},
        {"see <#C0KNOWN|renamed>", "see #renamed"},
        // broadcasts and groups
        {"<!here> <!channel> <!everyone>", "@here @channel @everyone"},
        {"<!here|here> still", "@here still"},
        {"<!subteam^S0614TZR7|@design-team> look", "@design-team look"},
        {"<!subteam^S0614TZR7|design-team> look", "@design-team look"},
        {"<!subteam^S0614TZR7> look", "@S0614TZR7 look"},
        {"<!date^1392734382^{date_short}|Feb 18, 2014> ok", "Feb 18, 2014 ok"},
        // links
        {"<https://example.test/a?b=1&amp;c=2|the doc> here", "the doc here"},
        {"<https://example.test/a?b=1&amp;c=2>", "https://example.test/a?b=1&c=2"},
        {"mail <mailto:bo@example.test|Bo>", "mail Bo"},
        {"mail <mailto:bo@example.test>", "mail bo@example.test"},
        {"<https://x.test|A &amp; B &lt;3>", "A & B <3"},
        // entities, only after the references
        {"a &lt; b &amp;&amp; c &gt; d", "a < b && c > d"},
        {"&lt;@U1&gt; typed by hand", "<@U1> typed by hand"},
        {"&lt;https://x.test|y&gt;", "<https://x.test|y>"},
        {"&amp;lt; stays one level", "&lt; stays one level"},
        {"&quot;other&quot; entities &#39;stay&#39;", "&quot;other&quot; entities &#39;stay&#39;"},
        // not references
        {"<@u1> lower case", "@u1 lower case"},
        {"", ""},
        {"unclosed < and > alone", "unclosed < and > alone"},
        {"<@<@U1>>", "<@@Bo>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeSlackText(c.text, names), c.readable) << c.text.toStdString();
}

TEST(EscapeSlackText, EscapesTheThreeControlCharactersOnly) {
    EXPECT_EQ(escapeSlackText("a < b && c > d"), "a &lt; b &amp;&amp; c &gt; d");
    EXPECT_EQ(escapeSlackText("<@U1> &lt; \"q\" 'x' é"), "&lt;@U1&gt; &amp;lt; \"q\" 'x' é");
    EXPECT_EQ(escapeSlackText(""), "");
    // What Slack stores is read back as typed.
    const QString typed = "if x<y & y>z then <done> &amp;";
    EXPECT_EQ(decodeSlackText(escapeSlackText(typed), {}), typed);
}

TEST(SlackMessageKey, JoinsChannelAndTimestampAndTakesTheTimestampBack) {
    EXPECT_EQ(slackMessageKey("C0GENERAL", "1712345678.123456"),
              "slack-C0GENERAL-1712345678.123456");
    EXPECT_EQ(slackTimestampOfKey("slack-C0GENERAL-1712345678.123456"), "1712345678.123456");
    EXPECT_EQ(slackTimestampOfKey("1712345678.123456"), "1712345678.123456"); // the older form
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
         SlackMessageRef{"C024BE91L", "1712345678.123456", "1712345000.000100"}},
        {"https://acme.slack.com/archives/C1/p1712345678123456?cid=C1&thread_ts=1712345000.000100",
         SlackMessageRef{"C1", "1712345678.123456", "1712345000.000100"}},
        {"https://acme.slack.com/archives/C1/p1712345678123456?thread_ts=&cid=C1",
         SlackMessageRef{"C1", "1712345678.123456"}},
        {"https://acme.slack.com/archives/C1/p1712345678123456?xthread_ts=1.2",
         SlackMessageRef{"C1", "1712345678.123456"}},
        {"https://acme.slack.com/archives/C1/p1712345678123456?thread_ts=1712345000.000100junk",
         SlackMessageRef{"C1", "1712345678.123456"}},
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
        // Past the years a timestamp can show (the first overflowed on its way to milliseconds).
        {"111172001007200100", std::nullopt},
        {"253402300799.999", "9999-12-31T23:59:59.999Z"},
        {"253402300800", std::nullopt},
        {"-62135596800", "0001-01-01T00:00:00.000Z"},
        {"-62135596801", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slackTimestampText(c.ts), c.text) << c.ts.toStdString();
}

} // namespace
