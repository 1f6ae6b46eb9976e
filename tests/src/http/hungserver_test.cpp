#include "src/host/host.h"
#include "src/shell/dispatcher.h"
#include "tests/src/http/testservers.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

using tideloom::shell::Json;
using tideloom::shell::Reply;

namespace {

// Replies of calls in flight, filled in from whichever worker thread answers.
struct Replies {
    std::mutex mutex;
    std::vector<Reply> received;

    std::size_t count() {
        std::lock_guard lock(mutex);
        return received.size();
    }
};

TEST(HungServer, HoldsOnlyItsOwnCalls) {
    auto owned = std::make_unique<tideloom::host::Host>(
        QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) + QStringLiteral("/config"));
    tideloom::host::Host &host = *owned;
    // Reads each request and never answers.
    tideloom::test::RawServer silent("", /*hold=*/true);
    auto replies = std::make_shared<Replies>();
    constexpr std::size_t kHung = 10;
    for (std::size_t i = 0; i < kHung; ++i) {
        host.dispatcher().dispatch("http_get_json",
                                   {{"url", silent.url("/slow/" + std::to_string(i))}},
                                   [replies](Reply reply) {
                                       std::lock_guard lock(replies->mutex);
                                       replies->received.push_back(std::move(reply));
                                   });
    }
    // Every call is in flight: the server has read all ten requests.
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return silent.requests().size() == kHung; }));

    // Meanwhile the database keeps answering.
    const Reply load =
        tideloom::test::call(host.dispatcher(), "plugin:sql|load", {{"db", "sqlite:tideloom.db"}});
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_EQ(load.value, Json("sqlite:tideloom.db"));
    const Reply select = tideloom::test::call(
        host.dispatcher(), "plugin:sql|select",
        {{"db", "sqlite:tideloom.db"}, {"query", "SELECT $1 + 1 AS answer"}, {"values", {41}}});
    ASSERT_TRUE(select.ok) << select.error;
    EXPECT_EQ(select.value, Json::parse(R"([{"answer":42}])"));
    // And so does another call to a server, one that fails at once.
    int port = 0;
    ::close(tideloom::test::listenOnFreePort(port));
    const Reply fast =
        tideloom::test::call(host.dispatcher(), "http_get_json",
                             {{"url", "http://127.0.0.1:" + std::to_string(port) + "/"}});
    EXPECT_EQ(fast.error,
              "error sending request for url (http://127.0.0.1:" + std::to_string(port) + "/)");
    EXPECT_EQ(replies->count(), 0u);

    // Shutting the host down does not wait for them.
    owned.reset();
    EXPECT_EQ(replies->count(), 0u);

    // The hung calls end only when their connections do.
    silent.release();
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return replies->count() == kHung; }));
    std::lock_guard lock(replies->mutex);
    for (const Reply &reply : replies->received) {
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error.rfind("error sending request for url (" + silent.url("/slow/"), 0),
                  0u)
            << reply.error;
    }
}

} // namespace
