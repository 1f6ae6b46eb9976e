/*
 * Checks test::await from both sides, with tasks that finish once the event loop has run and with
 * tasks that stay suspended. The small coroutines supply the outcomes, and each test hands them to
 * test::await and looks at the value, the rethrown error or the AwaitTimeout that comes back.
 */
#include "tests/support/testsupport.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QTimer>
#include <coroutine>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace tideloom;

namespace {

// Suspends for good: what a coroutine waiting on an answer that never comes looks like.
struct Never {
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<>) {}
    void await_resume() const {}
};

QCoro::Task<int> hangs() {
    co_await Never{};
    co_return 1;
}

QCoro::Task<void> hangsWithoutValue() {
    co_await Never{};
}

// Answers after the event loop has run a while.
QCoro::Task<int> answersLater(int value) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20);
    co_await qCoro(&timer, &QTimer::timeout);
    co_return value;
}

QCoro::Task<int> failsLater() {
    // Suspending first makes the throw happen inside the event loop, after the waiting has begun,
    // not during the first call.
    co_await answersLater(0);
    throw std::runtime_error("the source refused");
}

} // namespace

TEST(Await, AnswersTheValueOrRethrowsTheErrorOfATaskThatFinishes) {
    EXPECT_EQ(test::await(answersLater(7)), 7);
    try {
        test::await(failsLater());
        ADD_FAILURE() << "the error was not rethrown";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "the source refused");
    }
}

TEST(Await, AHungTaskFailsWithinTheLimitNamingWhereItWasAwaited) {
    QElapsedTimer clock;
    clock.start();
    // Counts to the await two lines down, whose position the defaulted source_location records; a
    // line added between them breaks the match.
    const int line = __LINE__ + 2;
    try {
        test::await(hangs(), std::chrono::milliseconds(200));
        ADD_FAILURE() << "a hung task was answered";
    } catch (const test::AwaitTimeout &e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("await_test.cpp:" + std::to_string(line)), std::string::npos) << text;
        EXPECT_NE(text.find("200 ms"), std::string::npos) << text;
    }
    EXPECT_LT(clock.elapsed(), 5000);

    EXPECT_THROW(test::await(hangsWithoutValue(), std::chrono::milliseconds(50)),
                 test::AwaitTimeout);
}
