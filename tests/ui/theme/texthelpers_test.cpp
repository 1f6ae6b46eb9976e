/*
 * Pins the display text that the helpers produce from ISO moments, names, clock times and
 * failures, mostly through tables of input and expected output. The relative-time tests share a
 * fixture that installs a fixed clock before each test and removes it afterwards, because
 * relativeTime takes no clock as an argument. Failures reach the error helpers in several forms:
 * exceptions, QVariant values and script values, and each form has its own table.
 */
#include "tests/ui/theme/qtprinters.h"
#include "ui/bridge/clock.h"
#include "ui/bridge/commandbridge.h"
#include "ui/theme/texthelpers.h"

#include <QJSEngine>
#include <gtest/gtest.h>

using namespace tideloom::ui;

namespace {

// The clock stands at a fixed instant for every case; moments are given relative to it.
class AtFixedInstant : public ::testing::Test {
  protected:
    void SetUp() override { setClock(&clock_); }
    // TearDown runs before the fixture's members are destroyed, so the pointer handed over in
    // SetUp is replaced while clock_ still exists.
    void TearDown() override { setClock(nullptr); }

    // A negative count gives a moment in the future. The result is in UTC and ends in Z: 3600
    // yields "2024-03-14T14:09:26.000Z".
    QString isoSecondsAgo(qint64 seconds) const {
        return clock_.nowUtc().addSecs(-seconds).toString(Qt::ISODateWithMs);
    }

    // The zone differs from UTC on purpose for the cases without an offset: "2024-03-14T09:09:26"
    // is 1 hour ago as Chicago time but would be 6 hours ago if read as UTC.
    FixedClock clock_{QDateTime(QDate(2024, 3, 14), QTime(15, 9, 26), QTimeZone::utc()),
                      QTimeZone("America/Chicago")};
};

struct RelativeCase {
    qint64 secondsAgo;
    const char *expected;
};

TEST_F(AtFixedInstant, RelativeTimeRoundsEachStepFromTheLastWholeNumber) {
    constexpr qint64 m = 60, h = 3600;
    // Halves round up, and each unit is rounded from the already rounded smaller one. 59 min 30 s
    // becomes 60 minutes and so 1 hour, and 90 minutes is 1.5 hours and so 2. Future moments stay
    // at "Just now" however far ahead, and days have no larger unit above them, even at 400.
    const RelativeCase cases[] = {
        {0, "Just now"},
        {29, "Just now"},
        {30, "1m ago"},
        {-60, "Just now"}, // a minute in the future
        {-3 * h, "Just now"},
        {59 * m + 29, "59m ago"},
        {59 * m + 30, "1h ago"}, // counts as 60 minutes
        {89 * m, "1h ago"},
        {90 * m, "2h ago"},
        {23 * h + 29 * m, "23h ago"},
        {23 * h + 30 * m, "1d ago"}, // counts as 24 hours
        {35 * h, "1d ago"},
        {36 * h, "2d ago"},
        {400 * 24 * h, "400d ago"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(relativeTime(isoSecondsAgo(c.secondsAgo)), QString::fromUtf8(c.expected))
            << c.secondsAgo << " s ago";
    }
}

struct RelativeTextCase {
    const char *moment;
    const char *expected;
};

TEST_F(AtFixedInstant, RelativeTimeReadsTheFormsOfIsoText) {
    // Now is 2024-03-14 15:09:26 UTC, 10:09:26 in Chicago (UTC-5 in March).
    const RelativeTextCase cases[] = {
        {"2024-03-14T14:09:26Z", "1h ago"},
        {"2024-03-14T14:09:26.000Z", "1h ago"},
        {"2024-03-14T16:09:26+02:00", "1h ago"},
        // Without an offset the time is local to the clock's zone.
        {"2024-03-14T09:09:26", "1h ago"},
        // A date alone is midnight UTC.
        {"2024-03-14", "15h ago"},
        {"2024-03-12", "3d ago"},
        {"", ""},
        {"yesterday", ""},
        {"2024-13-40T00:00:00Z", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(relativeTime(QString::fromUtf8(c.moment)), QString::fromUtf8(c.expected))
            << c.moment;
    }
}

TEST_F(AtFixedInstant, RelativeTimeFollowsTheInstalledClock) {
    const QString moment = isoSecondsAgo(0);
    EXPECT_EQ(relativeTime(moment), "Just now");
    // The moment's text stays the same while the clock moves on, so the second result must come
    // from asking the clock again at call time.
    clock_.advanceSecs(3 * 3600);
    EXPECT_EQ(relativeTime(moment), "3h ago");
}

// Both strings are UTF-8 and are decoded as such by the tests, which lets the tables hold accented
// letters and emoji.
struct TextCase {
    const char *input;
    const char *expected;
};

TEST(Initials, TakeTwoLettersOfOneWordOrOneOfEachOfTheFirstTwo) {
    // Blank input gives a question mark, and a one-letter word gives just that letter. The
    // no-break space literal is split into pieces because a hex escape swallows every hex digit
    // after it, and the "a" of "ada" is one. The emoji takes two UTF-16 units, so cutting by unit
    // would leave half a character.
    const TextCase cases[] = {
        {"", "?"},
        {"   ", "?"},
        {"\t\n ", "?"},
        {"?", "?"},
        {"river", "RI"},
        {"q", "Q"},
        {"night shift crew", "NS"},
        {"  night   shift \t crew  ", "NS"},
        {"ada lovelace", "AL"},
        {"Émile zola", "ÉZ"},
        {"\xC2\xA0"
         "ada\xC2\xA0"
         "byron",
         "AB"},           // no-break spaces separate words too
        {"😀smile", "😀S"}, // a character outside the basic plane stays whole
    };
    for (const auto &c : cases)
        EXPECT_EQ(initials(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << '"' << c.input << '"';
}

TEST(FormatTime12h, ShowsTheHourOnATwelveHourDial) {
    // Hours 0 and 12 both show as 12, with AM and PM telling them apart. A missing part counts as
    // zero, so ":5" is hour 0, minute 5, and minutes are padded to two digits. Text that is not a
    // number, or a negative hour, is returned unchanged.
    const TextCase cases[] = {
        {"21:00", "9:00 PM"},
        {"08:00", "8:00 AM"},
        {"00:30", "12:30 AM"},
        {"12:05", "12:05 PM"},
        {"", "12:00 AM"},
        {"11:59", "11:59 AM"},
        {"12:00", "12:00 PM"},
        {"23:59", "11:59 PM"},
        {"22:30", "10:30 PM"},
        {"00:00", "12:00 AM"},
        {"7", "7:00 AM"},
        {"13:", "1:00 PM"},
        {":5", "12:05 AM"},
        {"9:7", "9:07 AM"},
        // Not a time: the text comes back as it was.
        {"ab:cd", "ab:cd"},
        {"-1:00", "-1:00"},
        {"noon", "noon"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatTime12h(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << '"' << c.input << '"';
}

struct ThrownCase {
    const char *name;
    std::function<void()> raise;
    QString expected;
};

TEST(ErrorText, ShowsAThrownFailuresOwnWordsOrTheFallback) {
    const QString fallback = QStringLiteral("Failed to send");
    // An empty message is still the failure's own words and is shown as empty. The fallback
    // appears only for thrown types that carry no text, such as a number or a pair.
    const ThrownCase cases[] = {
        {"host text", [] { throw CommandError("Slack is not connected"); },
         "Slack is not connected"},
        {"host text, empty", [] { throw CommandError(""); }, ""},
        {"own error",
         [] { throw std::runtime_error("OAuth state mismatch — possible CSRF, aborting"); },
         QString::fromUtf8("OAuth state mismatch — possible CSRF, aborting")},
        {"own error, empty", [] { throw std::runtime_error(""); }, ""},
        {"thrown QString", [] { throw QStringLiteral("plain words"); }, "plain words"},
        {"thrown std::string", [] { throw std::string("plain words"); }, "plain words"},
        {"thrown literal", [] { throw "plain words"; }, "plain words"},
        {"thrown number", [] { throw 42; }, fallback},
        {"thrown record", [] { throw std::pair<int, int>(1, 2); }, fallback},
    };
    for (const auto &c : cases) {
        // Declared outside the try block so that the exception object stays alive after the
        // handler ends.
        std::exception_ptr failure;
        try {
            c.raise();
        } catch (...) {
            failure = std::current_exception();
        }
        // Guards against a case that throws nothing: a null pointer also yields the fallback, so
        // the rows expecting the fallback would pass without testing anything.
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(errorText(failure, fallback), c.expected) << c.name;
    }
    EXPECT_EQ(errorText(std::exception_ptr(), fallback), fallback) << "no failure at all";
    EXPECT_EQ(errorText(std::exception_ptr()), "Something went wrong") << "default fallback";
    EXPECT_EQ(errorText(CommandError("caught by reference"), fallback), "caught by reference");
}

TEST(ErrorText, ShowsAFailureValueOnlyWhenItIsText) {
    const QString fallback = QStringLiteral("Something went wrong saving that — try again.");
    // The type decides, not the content: a variant holding a null QString is text and gives an
    // empty result, while an invalid variant gives the fallback. The number 42 is not turned into
    // "42", although QVariant could convert it.
    const std::pair<QVariant, QString> cases[] = {
        {QVariant(QStringLiteral("Database is locked")), "Database is locked"},
        {QVariant(QString()), ""},
        {QVariant(), fallback},
        {QVariant(42), fallback},
        {QVariant(QVariantMap{{"message", "inside a record"}}), fallback},
        {QVariant(QVariantList{"a"}), fallback},
    };
    for (const auto &[failure, expected] : cases)
        EXPECT_EQ(errorText(failure, fallback), expected) << failure.typeName();
}

TEST(ErrorText, ShowsAScriptErrorsMessageAStringOrTheFallback) {
    QJSEngine engine;
    const QString fallback = QStringLiteral("Something went wrong");
    // Only real Error objects and strings supply text, so a plain object with a message property
    // gets the fallback. Its parentheses are needed because a leading brace would be parsed as a
    // block. The error rows create the object without throwing it, so evaluate() returns it as an
    // ordinary value.
    const TextCase cases[] = {
        {"new Error('Slack is not connected')", "Slack is not connected"},
        {"new Error('')", ""},
        {"new TypeError('not a function')", "not a function"},
        {"'plain words'", "plain words"},
        {"''", ""},
        {"undefined", "Something went wrong"},
        {"null", "Something went wrong"},
        {"42", "Something went wrong"},
        {"({message: 'not an Error object'})", "Something went wrong"},
        {"[1, 2]", "Something went wrong"},
    };
    for (const auto &c : cases) {
        const QJSValue failure = engine.evaluate(QString::fromUtf8(c.input));
        EXPECT_EQ(errorTextOfScriptValue(failure, fallback), QString::fromUtf8(c.expected))
            << c.input;
    }
}

} // namespace
