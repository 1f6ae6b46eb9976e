// The relay gives up on a server that stops answering: a connect that does not complete, or a
// connection on which no byte arrives for the stall limit. The limits are short here; the
// servers stall for far longer than any of them.

#include "src/host/host.h"
#include "src/shell/dispatcher.h"
#include "tests/src/http/testservers.h"
#include "tests/support/testsupport.h"

#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>

using tideloom::shell::Json;
using tideloom::shell::Reply;
using tideloom::test::RawServer;

namespace {

using namespace std::chrono_literals;

// Answers each connection's request piece by piece: the first at once, each further one after
// `pause`. The pause is cut short when the server goes away, so a test never waits for it.
class TricklingServer {
  public:
    TricklingServer(std::vector<std::string> pieces, std::chrono::milliseconds pause)
        : pieces_(std::move(pieces)), pause_(pause) {
        listenFd_ = tideloom::test::listenOnFreePort(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~TricklingServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        ::shutdown(listenFd_, SHUT_RDWR);
        thread_.join();
        ::close(listenFd_);
    }

    std::string url(const std::string &target) const {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }

  private:
    void serve() {
        for (;;) {
            const int client = ::accept(listenFd_, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            (void)::recv(client, buffer, sizeof buffer, 0);
            for (std::size_t i = 0; i < pieces_.size(); ++i) {
                if (i > 0) {
                    std::unique_lock lock(mutex_);
                    if (wake_.wait_for(lock, pause_, [this] { return stopping_; }))
                        break;
                }
                (void)::send(client, pieces_[i].data(), pieces_[i].size(), MSG_NOSIGNAL);
            }
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
    }

    std::vector<std::string> pieces_;
    std::chrono::milliseconds pause_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

// A listening socket whose accept queue is already full, so that a further connect is never
// completed: its handshake is dropped, as on a network that lost the server.
class UnreachableServer {
  public:
    UnreachableServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(fd_, 0);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            (void)::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
            fillers_.push_back(filler);
        }
    }
    ~UnreachableServer() {
        for (int fd : fillers_)
            ::close(fd);
        ::close(fd_);
    }
    std::string url(const std::string &target) const {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

class RelayTimeouts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    std::string outcome(const std::string &command, const Json &args) {
        const Reply reply = tideloom::test::call(host.dispatcher(), command, args);
        return reply.ok ? reply.value.dump() : "error: " + reply.error;
    }
    static std::string timedOut(const std::string &url) {
        return "error: error sending request for url (" + url + "): operation timed out";
    }

    // curl measures the transfer speed once a second and takes the first second as standing
    // still, so a one-second stall limit would cut off every answer that lasts over a second.
    tideloom::host::Host host{
        QString::fromLocal8Bit(qgetenv("TIDELOOM_TEST_SCRATCH")) + QStringLiteral("/config"),
        tideloom::host::HostOptions{.httpTimeouts =
                                        tideloom::host::HttpTimeouts{.connect = 1s, .stall = 3s}}};
};

TEST_F(RelayTimeouts, AServerThatNeverAnswersTimesOut) {
    RawServer silent("", /*hold=*/true);
    EXPECT_EQ(outcome("http_get_json", {{"url", silent.url("/held")}}),
              timedOut(silent.url("/held")));
    EXPECT_EQ(outcome("http_post_json", {{"url", silent.url("/held")}, {"body", {{"a", 1}}}}),
              timedOut(silent.url("/held")));
}

TEST_F(RelayTimeouts, AStallAnywhereInTheAnswerTimesOut) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n";
    const std::vector<std::pair<const char *, std::vector<std::string>>> cases = {
        {"a byte a minute", {"H", "T", "T", "P"}},
        {"the head, then a minute's silence in the body", {head + "{\"a\"", ":1}   "}},
    };
    for (const auto &[name, pieces] : cases) {
        TricklingServer server(pieces, 60s);
        EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/slow")}}),
                  timedOut(server.url("/slow")))
            << name;
    }
}

TEST_F(RelayTimeouts, ASlowAnswerThatKeepsMovingIsNotCutOff) {
    // Longer in all than the stall limit, but never a second without a byte. The gaps are
    // short so that a busy machine cannot stretch one of them past the limit.
    const std::string body = R"({"slow":true})" + std::string(30, ' ');
    std::vector<std::string> pieces = {
        "HTTP/1.1 200 OK\r\n", "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"};
    for (char c : body)
        pieces.emplace_back(1, c);
    TricklingServer server(pieces, 100ms);
    EXPECT_EQ(outcome("http_get_json", {{"url", server.url("/slow")}}), R"({"slow":true})");
}

TEST_F(RelayTimeouts, AConnectThatNeverCompletesTimesOut) {
    UnreachableServer lost;
    EXPECT_EQ(outcome("http_get_json", {{"url", lost.url("/x")}}), timedOut(lost.url("/x")));
}

} // namespace
