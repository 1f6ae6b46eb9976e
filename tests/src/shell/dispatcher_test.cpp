#include "src/host/host.h"
#include "src/shell/dispatcher.h"
#include "tests/support/testsupport.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using tideloom::shell::ArgType;
using tideloom::shell::Dispatcher;
using tideloom::shell::Execution;
using tideloom::shell::Json;
using tideloom::shell::Reply;
using tideloom::test::call;

namespace {

struct DecodeCase {
    const char *command;
    Json args;
    const char *expectedError;
};

class HostDispatch : public ::testing::Test {
protected:
    tideloom::host::Host host{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                              QStringLiteral("/config")};
};

TEST_F(HostDispatch, ArgumentErrorsNameTheKeyAndCommand)
{
    const std::vector<DecodeCase> cases = {
        {"keychain_get", {{"service", "tideloom-slack"}},
         "invalid args `account` for command `keychain_get`: command keychain_get missing "
         "required key account"},
        {"keychain_get", Json::object(),
         "invalid args `service` for command `keychain_get`: command keychain_get missing "
         "required key service"},
        {"keychain_set", {{"service", "s"}, {"account", "a"}},
         "invalid args `secret` for command `keychain_set`: command keychain_set missing "
         "required key secret"},
        {"http_get_json", {{"url", 5}},
         "invalid args `url` for command `http_get_json`: invalid type: integer `5`, expected a "
         "string"},
        {"http_post_json", {{"url", "http://127.0.0.1:1/"}},
         "invalid args `body` for command `http_post_json`: command http_post_json missing "
         "required key body"},
        {"http_post_form", {{"url", "http://127.0.0.1:1/"}, {"form", {{"a", 1}}}},
         "invalid args `form` for command `http_post_form`: invalid type: integer `1`, expected "
         "a string"},
        {"await_oauth_callback", {{"port", 70000}},
         "invalid args `port` for command `await_oauth_callback`: invalid value: integer "
         "`70000`, expected u16"},
        {"await_oauth_callback", {{"port", "17652"}},
         "invalid args `port` for command `await_oauth_callback`: invalid type: string "
         "\"17652\", expected u16"},
        {"await_oauth_callback", {{"port", -1}},
         "invalid args `port` for command `await_oauth_callback`: invalid value: integer `-1`, "
         "expected u16"},
        {"plugin:sql|execute", {{"db", "sqlite:tideloom.db"}, {"query", "select 1"}},
         "invalid args `values` for command `plugin:sql|execute`: command plugin:sql|execute "
         "missing required key values"},
        {"plugin:sql|select", {{"db", "sqlite:x.db"}, {"query", "select 1"}, {"values", "x"}},
         "invalid args `values` for command `plugin:sql|select`: invalid type: string \"x\", "
         "expected a sequence"},
        {"plugin:notification|notify", Json::object(),
         "invalid args `options` for command `plugin:notification|notify`: command "
         "plugin:notification|notify missing required key options"},
        {"plugin:opener|open_url", {{"url", "https://example.invalid/"}, {"with", 3}},
         "invalid args `with` for command `plugin:opener|open_url`: invalid type: integer `3`, "
         "expected a string"},
        {"keychain_lookup", Json::object(), "Command keychain_lookup not found"},
        {"plugin:notification|cancel", Json::object(),
         "Command plugin:notification|cancel not allowed by ACL"},
        {"plugin:opener|open_path", {{"path", "/etc"}},
         "Command plugin:opener|open_path not allowed by ACL"},
        {"plugin:fs|read_file", {{"path", "/etc/passwd"}},
         "Command plugin:fs|read_file not allowed by ACL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const Reply reply = call(host.dispatcher(), c.command, c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.expectedError);
    }
}

TEST(Dispatch, BadArgumentsRunNothing)
{
    Dispatcher dispatcher;
    std::atomic<int> runs{0};
    dispatcher.addCommand({"probe",
                           {{"port", ArgType::Port}, {"name", ArgType::Text}},
                           Execution::Sync,
                           [&](const Json &) {
                               ++runs;
                               return Json(nullptr);
                           }});
    EXPECT_FALSE(call(dispatcher, "probe", {{"port", 70000}, {"name", "x"}}).ok);
    EXPECT_FALSE(call(dispatcher, "probe", {{"port", 1}}).ok);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(call(dispatcher, "probe", {{"port", 65535}, {"name", "x"}}).ok);
    EXPECT_EQ(runs.load(), 1);
}

TEST(Dispatch, OptionalTextAbsentReadsAsNull)
{
    Dispatcher dispatcher;
    std::vector<Json> seen;
    dispatcher.addCommand({"probe",
                           {{"url", ArgType::Text}, {"bearerToken", ArgType::OptionalText}},
                           Execution::Sync, [&](const Json &a) {
                               seen.push_back(a);
                               return Json(nullptr);
                           }});
    ASSERT_TRUE(call(dispatcher, "probe", {{"url", "u"}}).ok);
    ASSERT_TRUE(call(dispatcher, "probe", {{"url", "u"}, {"bearerToken", nullptr}}).ok);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(seen[0]["bearerToken"].is_null());
}

TEST(Dispatch, SynchronousCommandsRunInsideTheDispatchInOrder)
{
    Dispatcher dispatcher;
    std::vector<std::string> order;
    dispatcher.addCommand({"set", {{"value", ArgType::Text}}, Execution::Sync,
                           [&](const Json &a) {
                               EXPECT_EQ(QThread::currentThread(), qApp->thread());
                               order.push_back(a["value"].get<std::string>());
                               return Json(nullptr);
                           }});
    std::vector<std::string> replies;
    dispatcher.dispatch("set", {{"value", "first"}}, [&](Reply) { replies.push_back("first"); });
    // The reply was sent before dispatch returned.
    EXPECT_EQ(replies.size(), 1u);
    dispatcher.dispatch("set", {{"value", "second"}}, [&](Reply) { replies.push_back("second"); });
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(replies, (std::vector<std::string>{"first", "second"}));
}

TEST(Dispatch, SlowAsynchronousCommandMayAnswerAfterAFastOneSentLater)
{
    Dispatcher dispatcher;
    dispatcher.addCommand({"sleep", {{"ms", ArgType::Port}}, Execution::Http, [](const Json &a) {
                               QThread::msleep(a["ms"].get<unsigned>());
                               return a["ms"];
                           }});
    std::mutex mutex;
    std::vector<int> answered;
    auto record = [&](Reply reply) {
        std::lock_guard lock(mutex);
        answered.push_back(reply.value.get<int>());
    };
    dispatcher.dispatch("sleep", {{"ms", 400}}, record);
    dispatcher.dispatch("sleep", {{"ms", 1}}, record);
    ASSERT_TRUE(tideloom::test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return answered.size() == 2;
    }));
    EXPECT_EQ(answered, (std::vector<int>{1, 400}));
}

TEST(Dispatch, EveryRequestIsAnsweredExactlyOnceEvenWhenTheHandlerThrows)
{
    Dispatcher dispatcher;
    dispatcher.addCommand({"boom", {}, Execution::Service, [](const Json &) -> Json {
                               throw tideloom::shell::CommandFailure("it broke");
                           }});
    std::atomic<int> replies{0};
    std::string text;
    dispatcher.dispatch("boom", Json::object(), [&](Reply reply) {
        text = reply.error;
        ++replies;
    });
    dispatcher.waitForDone();
    EXPECT_EQ(replies.load(), 1);
    EXPECT_EQ(text, "it broke");
}

} // namespace
