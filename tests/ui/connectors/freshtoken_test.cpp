/*
 * Tests the check that decides whether a token record is due for renewal, and the wrapper that
 * renews it through a callback. The fixture installs a clock that stands still at one instant, and
 * its helpers build records whose expiry lies a chosen distance from that instant, so the
 * 60-second margin can be probed to the millisecond. The refresh callback is a lambda written in
 * the test, so no server takes part.
 */
#include "tests/support/testsupport.h"
#include "ui/bridge/clock.h"
#include "ui/connectors/oauth/freshtoken.h"

#include <gtest/gtest.h>

using namespace tideloom;
using namespace tideloom::ui;

namespace {

class FreshTokenTest : public ::testing::Test {
  protected:
    void SetUp() override { setClock(&clock_); }
    // The clock belongs to the fixture, so the pointer handed to setClock is withdrawn before
    // clock_ is destroyed with it.
    void TearDown() override { setClock(nullptr); }

    TokenRecord record(std::optional<std::string> expiresAt,
                       std::optional<std::string> refreshToken = "refresh-old") {
        TokenRecord r = TokenRecord::object();
        r["accessToken"] = "access-old";
        // An absent optional leaves the key out altogether, while an empty string writes the key
        // with an empty value; the tables below use both forms.
        if (refreshToken)
            r["refreshToken"] = *refreshToken;
        if (expiresAt)
            r["expiresAt"] = *expiresAt;
        r["accountEmail"] = "ada@example.test";
        return r;
    }

    // With the clock at 09:30:00.250, inSecs(60, 1) gives "2024-04-05T09:31:00.251Z".
    std::string inSecs(qint64 secs, qint64 extraMs = 0) const {
        return clock_.nowUtc()
            .addSecs(secs)
            .addMSecs(extraMs)
            .toString(Qt::ISODateWithMs)
            .toStdString();
    }

    FixedClock clock_{QDateTime(QDate(2024, 4, 5), QTime(9, 30, 0, 250), Qt::UTC),
                      QTimeZone::utc()};
};

TEST_F(FreshTokenTest, RefreshIsDueAtSixtySecondsOrLessAndWhenExpiryIsUnreadable) {
    struct Case {
        std::optional<std::string> expiresAt;
        bool due;
    };
    const Case cases[] = {
        {inSecs(3600), false},
        {inSecs(61), false},
        {inSecs(60, 1), false}, // one millisecond over the margin
        {inSecs(60), true},
        {inSecs(30), true},
        {inSecs(0), true},
        {inSecs(-3600), true},
        {"2024-04-05T09:31:00Z", true},  // 59.75 s ahead, without milliseconds
        {"2024-04-05T09:32:00Z", false}, // 119.75 s ahead
        {"not a time", true},
        {"", true},
        {std::nullopt, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tokenExpiresSoon(record(c.expiresAt)), c.due) << c.expiresAt.value_or("(none)");
}

TEST_F(FreshTokenTest, RefreshesOnlyWhenDueAndARefreshTokenExists) {
    struct Case {
        const char *what;
        std::optional<std::string> expiresAt;
        std::optional<std::string> refreshToken;
        bool refreshed;
    };
    const Case cases[] = {
        {"61 s ahead", inSecs(61), "refresh-old", false},
        {"60 s ahead", inSecs(60), "refresh-old", true},
        {"expired", inSecs(-10), "refresh-old", true},
        {"expired, no refresh token", inSecs(-10), std::nullopt, false},
        {"due, empty refresh token", inSecs(5), "", false},
        {"unreadable expiry", "garbage", "refresh-old", true},
    };
    for (const auto &c : cases) {
        std::vector<QString> asked;
        const TokenRecord given = record(c.expiresAt, c.refreshToken);
        const TokenRecord used = test::await(
            ensureFreshToken(given, [&asked](QString token) -> QCoro::Task<TokenRecord> {
                asked.push_back(token);
                // The answer holds an access token alone, so finding "access-new" later shows that
                // the callback's result is what comes back.
                TokenRecord fresh = TokenRecord::object();
                fresh["accessToken"] = "access-new";
                co_return fresh;
            }));
        if (c.refreshed) {
            EXPECT_EQ(asked, std::vector<QString>{"refresh-old"}) << c.what;
            EXPECT_EQ(used["accessToken"], "access-new") << c.what;
        } else {
            EXPECT_TRUE(asked.empty()) << c.what;
            EXPECT_EQ(used, given) << c.what;
        }
    }
}

TEST_F(FreshTokenTest, ARefreshFailurePassesThrough) {
    auto failing = [](QString) -> QCoro::Task<TokenRecord> {
        throw std::runtime_error("invalid_grant");
        // Never reached, but it makes the lambda a coroutine: the exception then travels inside
        // the task and surfaces when the task is awaited.
        co_return TokenRecord();
    };
    try {
        test::await(ensureFreshToken(record(inSecs(1)), failing));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "invalid_grant");
    }
}

} // namespace
