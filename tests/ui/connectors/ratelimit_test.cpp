#include "tests/src/http/testservers.h"
#include "tests/ui/connectors/connectorfixture.h"
#include "ui/connectors/ratelimit.h"
#include "ui/connectors/relay.h"

#include <gtest/gtest.h>

using namespace tideloom;
using namespace tideloom::ui;
using std::chrono::seconds;

namespace {

struct RetryAfterCase {
    const char *name;
    std::optional<QString> value;
    seconds expected;
};

TEST(RetryAfterSeconds, ReadsSecondsAndDatesAndFallsBackToAMinute) {
    const QDateTime now(QDate(2026, 10, 21), QTime(7, 28, 0), QTimeZone::utc());
    const std::vector<RetryAfterCase> cases = {
        {"seconds", QStringLiteral("30"), seconds(30)},
        {"seconds with spaces", QStringLiteral(" 120 "), seconds(120)},
        {"zero", QStringLiteral("0"), seconds(0)},
        {"leading zeros", QStringLiteral("007"), seconds(7)},
        {"imf date ahead", QStringLiteral("Wed, 21 Oct 2026 07:29:30 GMT"), seconds(90)},
        {"rfc 850 date ahead", QStringLiteral("Wednesday, 21-Oct-26 07:30:00 GMT"), seconds(120)},
        {"asctime date ahead", QStringLiteral("Wed Oct 21 07:28:45 2026"), seconds(45)},
        {"asctime with padded day", QStringLiteral("Thu Oct  1 07:28:00 2026"), seconds(0)},
        {"date now", QStringLiteral("Wed, 21 Oct 2026 07:28:00 GMT"), seconds(0)},
        {"past date", QStringLiteral("Tue, 20 Oct 2026 07:28:00 GMT"), seconds(0)},
        {"missing", std::nullopt, seconds(60)},
        {"empty", QStringLiteral(""), seconds(60)},
        {"garbage", QStringLiteral("soon"), seconds(60)},
        {"negative", QStringLiteral("-5"), seconds(60)},
        {"fraction", QStringLiteral("1.5"), seconds(60)},
        {"date in another zone", QStringLiteral("Wed, 21 Oct 2026 09:29:30 +0200"), seconds(60)},
        {"a year of seconds", QStringLiteral("31536000"), seconds(86400)},
        {"more digits than a number holds", QStringLiteral("99999999999999999999999"),
         seconds(86400)},
        {"date a week ahead", QStringLiteral("Wed, 28 Oct 2026 07:28:00 GMT"), seconds(86400)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(retryAfterSeconds(c.value, now).count(), c.expected.count()) << c.name;
}

TEST(RateLimitedError, SaysWhoAskedToWaitAndForHowLong) {
    const RateLimitedError error(QStringLiteral("Slack"), seconds(30));
    EXPECT_EQ(error.retryAfter(), seconds(30));
    EXPECT_STREQ(error.what(), "Slack asked to wait 30 s before the next request");
}

// The UI side of the envelope, through the real host.
class RelayAnswerTest : public test::ConnectorFixture {};

TEST_F(RelayAnswerTest, EachCallHandsOverStatusRetryAfterAndBody) {
    test::RecordingServer server([](const httplib::Request &request, httplib::Response &response) {
        if (request.path == "/limited") {
            response.status = 429;
            response.set_header("Retry-After", "17");
            response.set_content(R"({"ok":false,"error":"ratelimited"})", "application/json");
            return;
        }
        response.set_content(R"({"ok":true})", "application/json");
    });
    const auto url = [&](const char *path) { return QString::fromStdString(server.url(path)); };

    const RelayAnswer limited =
        test::await(httpGetJsonAnswer(url("/limited"), QStringLiteral("t")));
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.retryAfter, QStringLiteral("17"));
    EXPECT_EQ(limited.body, Json::parse(R"({"ok":false,"error":"ratelimited"})"));

    const RelayAnswer posted =
        test::await(httpPostJsonAnswer(url("/json"), std::nullopt, Json{{"a", 1}}));
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.retryAfter, std::nullopt);
    EXPECT_EQ(posted.body, Json::parse(R"({"ok":true})"));

    const RelayAnswer form =
        test::await(httpPostFormAnswer(url("/form"), std::nullopt, FormFields{{"code", "a b"}}));
    EXPECT_EQ(form.status, 200);
    EXPECT_EQ(form.body, Json::parse(R"({"ok":true})"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].headers.find("Authorization")->second, "Bearer t");
    EXPECT_EQ(requests[1].body, R"({"a":1})");
    EXPECT_EQ(requests[2].body, "code=a+b");

    // A failure of the relay is the plain call's failure.
    int port = 0;
    ::close(test::listenOnFreePort(port));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    EXPECT_EQ(failureOf(httpGetJsonAnswer(closed, std::nullopt)),
              "error sending request for url (" + closed.toStdString() + ")");
}

} // namespace
