#include "src/host/host.h"
#include "src/oauth_callback/listener.h"
#include "src/shell/command.h"
#include "src/shell/dispatcher.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using tideloom::host::kOAuthCallbackPage;
using tideloom::host::OAuthCallbackListener;
using tideloom::shell::CommandFailure;
using tideloom::shell::Json;
using tideloom::shell::Reply;

namespace {

// A port that was free a moment ago (a bound socket closed without any connection, so
// nothing lingers on it).
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A connected socket to 127.0.0.1:port, or -1 when the connection is refused.
int connectTo(int port, int family = AF_INET) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    int result;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a socket listens on 127.0.0.1:port, asked of the kernel's socket table rather than
// by connecting (the listener would take a connection for its request) or binding (which
// would hold the port against the listener).
bool isListening(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // column titles
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A")
            return true;
    }
    return false;
}

void sendAll(int fd, const std::string &bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
    }
}

std::string readToEnd(int fd) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return data;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

struct Answer {
    std::string statusLine;
    std::string head;
    std::string body;
};

Answer sendRequest(int port, const std::string &request) {
    const int fd = connectTo(port);
    EXPECT_GE(fd, 0);
    sendAll(fd, request);
    const std::string raw = readToEnd(fd);
    ::close(fd);
    Answer answer;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    answer.head = raw.substr(0, headEnd);
    answer.statusLine = raw.substr(0, raw.find("\r\n"));
    answer.body = headEnd == std::string::npos ? std::string() : raw.substr(headEnd + 4);
    return answer;
}

// One await_oauth_callback in flight through the host's dispatcher.
class PendingWait {
  public:
    PendingWait(tideloom::shell::Dispatcher &dispatcher, int port)
        : slot_(std::make_shared<Slot>()) {
        dispatcher.dispatch("await_oauth_callback", {{"port", port}}, [slot = slot_](Reply reply) {
            std::lock_guard lock(slot->mutex);
            slot->reply = std::move(reply);
        });
    }

    bool answered() const {
        std::lock_guard lock(slot_->mutex);
        return slot_->reply.has_value();
    }

    Reply reply() const {
        EXPECT_TRUE(tideloom::test::waitUntil([this] { return answered(); }));
        std::lock_guard lock(slot_->mutex);
        return slot_->reply.value_or(Reply::failure("no reply"));
    }

  private:
    struct Slot {
        std::mutex mutex;
        std::optional<Reply> reply;
    };
    std::shared_ptr<Slot> slot_;
};

class Listener : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    tideloom::host::Host host{QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) +
                              QStringLiteral("/config")};
};

struct RedirectCase {
    std::string request; // the whole request; PORT is replaced by the port
    Json code;
    Json state;
};

TEST_F(Listener, TakesTheRedirectAndShowsThePage) {
    const std::vector<RedirectCase> cases = {
        {"GET /callback?code=abc&state=xyz HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n", "abc", "xyz"},
        {"GET /callback HTTP/1.1\r\nHost: localhost:PORT\r\n\r\n", nullptr, nullptr},
        {"GET /callback?code=a%2Bb+c HTTP/1.1\r\n\r\n", "a+b+c", nullptr},
        {"GET /callback?state=1&state=2 HTTP/1.1\r\n\r\n", nullptr, "2"},
        {"GET /callback?code=%FF&state=s HTTP/1.1\r\n\r\n", nullptr, "s"},
        {"GET /callback?code&state= HTTP/1.1\r\n\r\n", "", ""},
        {"GET /callback?x=1?code=5 HTTP/1.1\r\n\r\n", nullptr, nullptr},
        {"GET /callback?error=access_denied&state=st HTTP/1.0\r\n\r\n", nullptr, "st"},
        {"POST /callback?code=p HTTP/1.1\r\nContent-Length: 9\r\n\r\ncode=body", "p", nullptr},
        {"DELETE /callback?code=d HTTP/1.1\r\n\r\n", "d", nullptr},
        {"TRACE /callback?state=t HTTP/1.1\r\n\r\n", nullptr, "t"},
        // A browser's cookies for 127.0.0.1 may run long; they do not push the redirect out.
        {"GET /callback?code=c HTTP/1.1\r\nCookie: " + std::string(60000, 'k') +
             "\r\nAccept: */*\r\n\r\n",
         "c", nullptr},
    };
    for (const auto &c : cases) {
        const int port = freePort();
        PendingWait wait(host.dispatcher(), port);
        ASSERT_TRUE(tideloom::test::waitUntil([&] { return isListening(port); })) << c.request;
        std::string request = c.request;
        if (const auto at = request.find("PORT"); at != std::string::npos)
            request.replace(at, 4, std::to_string(port));

        const Answer answer = sendRequest(port, request);
        EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK") << c.request;
        EXPECT_NE(answer.head.find("\r\nContent-Type: text/html; charset=utf-8"), std::string::npos)
            << answer.head;
        EXPECT_NE(
            answer.head.find("\r\nContent-Length: " + std::to_string(kOAuthCallbackPage.size())),
            std::string::npos)
            << answer.head;
        EXPECT_EQ(answer.body, kOAuthCallbackPage) << c.request;

        const Reply reply = wait.reply();
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.value, Json({{"code", c.code}, {"state", c.state}})) << c.request;
        EXPECT_EQ(reply.value.dump().find("{\"code\":"), 0u);
        // One request only: the port is closed again.
        EXPECT_EQ(connectTo(port), -1);
    }
}

TEST_F(Listener, ThePageIsTheFixedOneByteForByte) {
    EXPECT_EQ(std::string(kOAuthCallbackPage),
              "<html><body style=\"font-family: -apple-system, sans-serif; padding: 40px; color: "
              "#333;\">Connected \xE2\x80\x94 you can close this tab and go back to "
              "Tideloom.</body></html>");
}

TEST_F(Listener, WaitsForACompleteRequest) {
    const int port = freePort();
    PendingWait wait(host.dispatcher(), port);
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return isListening(port); }));
    // A connection that sends half a request head, and one that never sends anything.
    const int partial = connectTo(port);
    const int idle = connectTo(port);
    sendAll(partial, "GET /callback?code=1 HTTP/1.1\r\nHo");
    const Answer answer = sendRequest(port, "GET /callback?code=2 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer.body, kOAuthCallbackPage);
    const Reply reply = wait.reply();
    EXPECT_EQ(reply.value, Json({{"code", "2"}, {"state", nullptr}}));
    ::close(partial);
    ::close(idle);
}

TEST_F(Listener, ASecondWaitOnTheSamePortFailsUntilTheFirstEnds) {
    const int port = freePort();
    PendingWait first(host.dispatcher(), port);
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return isListening(port); }));

    const Reply second = PendingWait(host.dispatcher(), port).reply();
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.error, "Address already in use (os error 98)");
    EXPECT_FALSE(first.answered());

    sendRequest(port, "GET /callback?code=one HTTP/1.1\r\n\r\n");
    EXPECT_EQ(first.reply().value["code"], "one");

    // The port can be bound again at once, although the answered connection lingers.
    PendingWait third(host.dispatcher(), port);
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return isListening(port) || third.answered(); }));
    EXPECT_FALSE(third.answered()) << third.reply().error;
    sendRequest(port, "GET /callback?code=three HTTP/1.1\r\n\r\n");
    EXPECT_EQ(third.reply().value["code"], "three");
}

TEST_F(Listener, ListensOnIpv4LoopbackOnly) {
    const int port = freePort();
    PendingWait wait(host.dispatcher(), port);
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return isListening(port); }));
    EXPECT_EQ(connectTo(port, AF_INET6), -1);
    EXPECT_FALSE(wait.answered());
    sendRequest(port, "GET /callback?code=v4 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(wait.reply().value["code"], "v4");
}

TEST_F(Listener, AnythingButTheRedirectIsTurnedAwayAndTheWaitGoesOn) {
    const int port = freePort();
    PendingWait wait(host.dispatcher(), port);
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return isListening(port); }));
    const std::vector<std::pair<std::string, std::string>> strays = {
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /Callback?code=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /callbackx?code=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /callback/more?code=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /cb?x=1?code=5 HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /form?code=p HTTP/1.1\r\nContent-Length: 9\r\n\r\ncode=body",
         "HTTP/1.1 404 Not Found"},
        {"OPTIONS * HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        // Not HTTP at all, or more than the listener reads.
        {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"GET /callback?code=big HTTP/1.1\r\nCookie: " + std::string(70000, 'k') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"POST /callback?code=p HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" +
             std::string(100000, 'b'),
         "HTTP/1.1 413 Payload Too Large"},
    };
    for (const auto &[request, status] : strays) {
        const Answer answer = sendRequest(port, request);
        EXPECT_EQ(answer.statusLine, status) << request.substr(0, 40);
        EXPECT_EQ(answer.body.find("Connected"), std::string::npos);
        EXPECT_FALSE(wait.answered()) << request.substr(0, 40);
    }
    EXPECT_EQ(sendRequest(port, "GET /callback?code=late HTTP/1.1\r\n\r\n").body,
              kOAuthCallbackPage);
    EXPECT_EQ(wait.reply().value, Json({{"code", "late"}, {"state", nullptr}}));
}

// The number of threads of this process.
int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// Whether the other end has closed the connection (without waiting for it to).
bool closedByPeer(int fd) {
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(Listener, ABurstOfIdleConnectionsCostsNoThreadsAndIsTurnedAway) {
    const int port = freePort();
    PendingWait wait(host.dispatcher(), port);
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return isListening(port); }));
    // The port listens a moment before the accepting thread has made its workers; a request
    // answered shows they exist, so that only threads the burst adds are counted.
    ASSERT_EQ(sendRequest(port, "GET /favicon.ico HTTP/1.1\r\n\r\n").statusLine,
              "HTTP/1.1 404 Not Found");
    const int threadsBefore = threadCount();

    // Connections that never send a byte, far more than are served.
    constexpr int kBurst = 300;
    std::vector<int> idle;
    for (int i = 0; i < kBurst; ++i) {
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    // All but a few are closed unread at once; the few wait on a bounded number of workers.
    ASSERT_TRUE(tideloom::test::waitUntil(
        [&] { return std::count_if(idle.begin(), idle.end(), closedByPeer) >= kBurst - 12; }));
    EXPECT_LE(threadCount(), threadsBefore + 1);
    EXPECT_FALSE(wait.answered());

    // Once the held ones go away, the redirect is served.
    // (The workers need a moment to see their connections close; a request meanwhile is
    // closed unread like any beyond the bound.)
    for (int fd : idle)
        ::close(fd);
    std::string body;
    ASSERT_TRUE(tideloom::test::waitUntil([&] {
        body = sendRequest(port, "GET /callback?code=after HTTP/1.1\r\n\r\n").body;
        return !body.empty();
    }));
    EXPECT_EQ(body, kOAuthCallbackPage);
    EXPECT_EQ(wait.reply().value, Json({{"code", "after"}, {"state", nullptr}}));
    // The workers are gone with the listener.
    EXPECT_TRUE(tideloom::test::waitUntil([&] { return threadCount() <= threadsBefore; }));
}

TEST_F(Listener, AScanThatConnectsAndResetsLeavesTheWaitGoing) {
    const int port = freePort();
    PendingWait wait(host.dispatcher(), port);
    ASSERT_TRUE(tideloom::test::waitUntil([&] { return isListening(port); }));
    // What a port scan does: connect, then reset (or half-close) without a byte.
    for (int i = 0; i < 100; ++i) {
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        if (i % 2 == 0) {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        } else {
            ::shutdown(fd, SHUT_WR);
        }
        ::close(fd);
    }
    EXPECT_FALSE(wait.answered());
    // For a moment the few workers are busy with the scan's connections, and a request then is
    // closed unread like any beyond the bound; the next one is served.
    std::string body;
    ASSERT_TRUE(tideloom::test::waitUntil([&] {
        body = sendRequest(port, "GET /callback?code=scanned HTTP/1.1\r\n\r\n").body;
        return !body.empty();
    }));
    EXPECT_EQ(body, kOAuthCallbackPage);
    EXPECT_EQ(wait.reply().value, Json({{"code", "scanned"}, {"state", nullptr}}));
}

TEST(ListenerTimeout, GivesUpAfterTheConfiguredTimeAndFreesThePort) {
    const int port = freePort();
    const OAuthCallbackListener listener(std::chrono::milliseconds(50));
    try {
        listener.awaitCallback(static_cast<std::uint16_t>(port));
        ADD_FAILURE() << "answered without a request";
    } catch (const CommandFailure &failure) {
        EXPECT_STREQ(failure.what(), "Timed out waiting for the OAuth redirect");
    }
    EXPECT_FALSE(isListening(port));
    EXPECT_EQ(connectTo(port), -1);
}

} // namespace
