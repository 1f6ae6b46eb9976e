// The relay's answer envelope: status and Retry-After beside the parsed body, asked for with
// `withStatus`.

#include "src/host/host.h"
#include "src/shell/dispatcher.h"
#include "tests/src/http/testservers.h"
#include "tests/support/testsupport.h"

#include <csignal>
#include <gtest/gtest.h>

using tideloom::shell::Json;
using tideloom::shell::Reply;
using tideloom::test::RawServer;
using tideloom::test::RecordingServer;

namespace {

// A fresh Host is built for each test and outlives the servers a test creates as locals, so the
// server is always gone before the host is.
class WithStatus : public ::testing::Test {
  protected:
    // Writing to a socket whose peer has closed raises SIGPIPE, which by default would end the
    // whole test program; ignored, the write just fails. The setting is process-wide and stays in
    // force after this suite.
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    // The value of a successful call, or "error: <text>".
    std::string outcome(const std::string &command, const Json &args) {
        const Reply reply = tideloom::test::call(host.dispatcher(), command, args);
        // The two forms cannot be confused: dumped JSON never starts with a bare "error: ", and
        // even a string value would come out in quotes.
        return reply.ok ? reply.value.dump() : "error: " + reply.error;
    }

    // The scratch variable must be set: qgetenv gives an empty array for a missing one, and the
    // path would then become "/config" at the root of the file system.
    tideloom::host::Host host{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                              QStringLiteral("/config")};
};

// A raw answer with its Content-Length filled in.
std::string answer(const std::string &statusLine, const std::string &headers,
                   const std::string &body) {
    // `headers` is either empty or whole lines that each end in \r\n, because Content-Length is
    // appended straight after it. The length counts bytes: a body of "{}" gives 2 and an empty
    // body gives 0.
    return "HTTP/1.1 " + statusLine + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct EnvelopeCase {
    const char *name;
    std::string reply;
    // Compared as text with what outcome() returns, so key order and spacing matter: a body sent
    // as {"b":1,"a":2} is expected back with "a" first.
    std::string expected;
};

TEST_F(WithStatus, CarriesTheStatusAndRetryAfterBesideTheBody) {
    const std::vector<EnvelopeCase> cases = {
        {"plain success", answer("200 OK", "", R"({"b":1,"a":2})"),
         R"({"body":{"a":2,"b":1},"retryAfter":null,"status":200})"},
        {"slack's rate limit",
         answer("429 Too Many Requests", "Retry-After: 30\r\n",
                R"({"ok":false,"error":"ratelimited"})"),
         R"({"body":{"error":"ratelimited","ok":false},"retryAfter":"30","status":429})"},
        {"header name in any case, value trimmed",
         answer("429 Too Many Requests", "retry-AFTER:   Wed, 21 Oct 2026 07:28:00 GMT  \r\n",
                "{}"),
         R"({"body":{},"retryAfter":"Wed, 21 Oct 2026 07:28:00 GMT","status":429})"},
        {"a blank 429 still reaches the caller",
         answer("429 Too Many Requests", "Retry-After: 7\r\n", ""),
         R"({"body":null,"retryAfter":"7","status":429})"},
        {"an error object is a value",
         answer("400 Bad Request", "", R"({"error":{"code":"InefficientFilter"}})"),
         R"({"body":{"error":{"code":"InefficientFilter"}},"retryAfter":null,"status":400})"},
        {"blank success", "HTTP/1.1 204 No Content\r\n\r\n",
         R"({"body":null,"retryAfter":null,"status":204})"},
        // The failures of the plain form stay failures.
        {"blank 503", answer("503 Service Unavailable", "Retry-After: 5\r\n", ""),
         "error: Request failed with status 503 Service Unavailable"},
        {"html 429", answer("429 Too Many Requests", "", "<html></html>"),
         "error: expected value at line 1 column 1"},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":",
         "error: error decoding response body"},
    };
    for (const auto &c : cases) {
        RawServer server(c.reply);
        EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/x")}, {"withStatus", true}}),
                  c.expected)
            << c.name;
    }
}

// A 429 with a JSON body suits both halves: the envelope shows the status, while the plain form
// still answers "{}" rather than an error.
TEST_F(WithStatus, EveryRelayCommandTakesItAndWithoutItAnswersTheBody) {
    RawServer server(answer("429 Too Many Requests", "Retry-After: 12\r\n", "{}"));
    const std::string envelope = R"({"body":{},"retryAfter":"12","status":429})";
    const std::vector<std::pair<std::string, Json>> calls = {
        {"http_get_json", {{"url", server.url("/g")}}},
        {"http_post_json", {{"url", server.url("/j")}, {"body", {{"a", 1}}}}},
        {"http_post_form", {{"url", server.url("/f")}, {"form", {{"a", "1"}}}}},
    };
    for (const auto &[command, args] : calls) {
        // Each variant starts from its own copy of the arguments, so the flag set for one call
        // cannot leak into the next. False, null and a missing flag must all mean the plain form.
        Json with = args;
        with["withStatus"] = true;
        EXPECT_EQ(outcome(command, with), envelope) << command;
        Json without = args;
        without["withStatus"] = false;
        EXPECT_EQ(outcome(command, without), "{}") << command;
        Json asNull = args;
        asNull["withStatus"] = nullptr;
        EXPECT_EQ(outcome(command, asNull), "{}") << command;
        EXPECT_EQ(outcome(command, args), "{}") << command;
    }
    // The flag is not sent anywhere: the requests are those of the plain form.
    const auto requests = server.requests();
    // Three commands, each called four times (true, false, null and absent), make 12 requests. An
    // exact count also shows that no 429 was quietly retried, despite its Retry-After.
    ASSERT_EQ(requests.size(), 12u);
    for (const auto &request : requests)
        EXPECT_EQ(request.find("withStatus"), std::string::npos) << request;
}

TEST_F(WithStatus, AnythingButABooleanIsRefusedBeforeARequestIsMade) {
    // The server would answer 200, so a request that slipped out would turn the expected error
    // into a success and also show up in requests().
    RawServer server(answer("200 OK", "", "{}"));
    EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/")}, {"withStatus", "yes"}}),
              "error: invalid args `withStatus` for command `http_get_json`: invalid type: "
              "string \"yes\", expected a boolean");
    // The number 1 is not taken as true. The empty form is there so that `withStatus` is the only
    // argument to object to.
    EXPECT_EQ(outcome("http_post_form",
                      {{"url", server.url("/")}, {"form", Json::object()}, {"withStatus", 1}}),
              "error: invalid args `withStatus` for command `http_post_form`: invalid type: "
              "integer `1`, expected a boolean");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WithStatus, ReportsTheFinalAnswerAfterRedirects) {
    RecordingServer server([](const httplib::Request &request, httplib::Response &response) {
        // The redirect carries a Retry-After of its own. The expected null shows that this header
        // is not carried over from the intermediate answer.
        if (request.path == "/moved") {
            response.status = 302;
            response.set_header("Retry-After", "99");
            response.set_header("Location", "/landing");
            return;
        }
        // 202 differs from both the redirect's 302 and the usual 200, so the status in the
        // envelope can only have come from the landing page.
        response.status = 202;
        response.set_content(R"({"queued":true})", "application/json");
    });
    EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/moved")}, {"withStatus", true}}),
              R"({"body":{"queued":true},"retryAfter":null,"status":202})");
}

} // namespace
