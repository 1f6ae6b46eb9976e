#include "src/oauth_callback/listener.h"

#include "src/http/jsonreader.h"
#include "src/http/requesturl.h"
#include "src/shell/command.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <httplib.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tideloom::host {

const std::string_view kOAuthCallbackPage =
    "<html><body style=\"font-family: -apple-system, sans-serif; padding: 40px; color: "
    "#333;\">Connected \xE2\x80\x94 you can close this tab and go back to "
    "Tideloom.</body></html>";

namespace {

using shell::CommandFailure;

// The system's description of an error number, in the system's own (untranslated) words,
// as every other text the host answers is.
std::string osErrorText(int error) {
    locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous = plain ? uselocale(plain) : static_cast<locale_t>(nullptr);
    std::string description = std::system_category().message(error);
    if (plain) {
        uselocale(previous);
        freelocale(plain);
    }
    return description + " (os error " + std::to_string(error) + ")";
}

// Binds the listening socket here rather than in the server library, so that the port is
// re-usable at once (SO_REUSEADDR) yet never shared with another listener (no
// SO_REUSEPORT), and so that the error number of a failed bind survives.
int bindLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw CommandFailure(osErrorText(errno));
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 128) != 0) {
        const int error = errno;
        ::close(fd);
        throw CommandFailure(osErrorText(error));
    }
    return fd;
}

// The listener's limits. A local process may open connections as it likes; it gets a few
// workers and a short queue, never a thread per connection, and never more than a bounded
// time of a worker.
constexpr std::size_t kWorkers = 4;         // connections served at once
constexpr std::size_t kWaiting = 8;         // accepted connections waiting for a worker
constexpr std::size_t kMaxHead = 64 * 1024; // request line and headers: a browser's cookies fit
constexpr std::size_t kMaxBody = 64 * 1024; // a form-posted redirect is far smaller
constexpr auto kRequestTime = std::chrono::seconds(10); // to deliver one whole request
constexpr auto kWriteTime = std::chrono::seconds(5);    // for the answer to leave
// cpp-httplib refuses a header line longer than this (a build-time limit of the library).
constexpr std::size_t kLibraryHeaderLine = 8192;

// The only target path that ends the wait: the redirect URI every connector registers.
constexpr std::string_view kRedirectPath = "/callback";

bool isRedirectTarget(std::string_view target) {
    return target.substr(0, target.find('?')) == kRedirectPath;
}

// What the request handlers and the waiting worker share.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable changed;
    bool taken = false;
    std::string target;
    std::optional<std::string> failure;
};

using Clock = std::chrono::steady_clock;

// One accepted connection as the library's request reader sees it. The head is read here
// first, against a deadline and a size limit; header lines the library would refuse for their
// length are left out (only a browser's Cookie header gets that long, and the sign-in never
// reads it). Every later read and write waits at most until the deadline.
class ConnectionStream : public httplib::Stream {
  public:
    enum class Head { Complete, TooLarge, Failed };

    ConnectionStream(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
    using httplib::Stream::write;

    Head readHead() {
        std::string raw;
        char chunk[4096];
        std::size_t end;
        while ((end = raw.find("\r\n\r\n")) == std::string::npos) {
            if (raw.size() > kMaxHead)
                return Head::TooLarge;
            if (!waitUntilReady(POLLIN, deadline_))
                return Head::Failed;
            const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return Head::Failed;
            raw.append(chunk, static_cast<std::size_t>(n));
        }
        if (end + 4 > kMaxHead)
            return Head::TooLarge;
        std::size_t start = 0;
        bool requestLine = true;
        while (start < end + 2) {
            const std::size_t lineEnd = raw.find("\r\n", start) + 2;
            if (requestLine || lineEnd - start <= kLibraryHeaderLine)
                buffered_.append(raw, start, lineEnd - start);
            requestLine = false;
            start = lineEnd;
        }
        buffered_ += "\r\n";
        buffered_.append(raw, end + 4, std::string::npos);
        return Head::Complete;
    }

    // After an early answer: lets the client finish sending (until the deadline) so that
    // closing with its bytes unread does not reset the connection and lose the answer.
    void discardRest() {
        ::shutdown(fd_, SHUT_WR);
        char chunk[4096];
        while (waitUntilReady(POLLIN, deadline_) && ::recv(fd_, chunk, sizeof chunk, 0) > 0) {
        }
    }

    bool is_readable() const override {
        return position_ < buffered_.size() || waitUntilReady(POLLIN, deadline_);
    }
    bool is_writable() const override { return waitUntilReady(POLLOUT, Clock::now() + kWriteTime); }

    ssize_t read(char *ptr, size_t size) override {
        if (position_ < buffered_.size()) {
            const std::size_t n = std::min(size, buffered_.size() - position_);
            std::memcpy(ptr, buffered_.data() + position_, n);
            position_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!waitUntilReady(POLLIN, deadline_))
            return -1;
        return ::recv(fd_, ptr, size, 0);
    }

    ssize_t write(const char *ptr, size_t size) override {
        if (!is_writable())
            return -1;
        // A browser that went away costs an EPIPE, never the process.
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        address(::getsockname, ip, port);
    }
    socket_t socket() const override { return fd_; }

  private:
    bool waitUntilReady(short events, Clock::time_point until) const {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd poller{fd_, events, 0};
            const int ready = ::poll(&poller, 1, static_cast<int>(left.count()));
            if (ready > 0)
                return true;
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

    void address(int (*query)(int, sockaddr *, socklen_t *), std::string &ip, int &port) const {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (query(fd_, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            return;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(peer.sin_port);
    }

    int fd_;
    Clock::time_point deadline_;
    std::string buffered_;
    std::size_t position_ = 0;
};

// Set while a connection is being turned away: it is closed unread.
thread_local bool turningAway = false;

// The library's server on a socket bound above, serving each connection through a
// ConnectionStream: one request per connection, then closed.
class LoopbackServer : public httplib::Server {
  public:
    explicit LoopbackServer(int fd) { svr_sock_ = fd; }

    // Stops accepting and frees the port. Connections still being read get an end of input,
    // so that no worker waits on them; an answer being written still leaves.
    void closePort() {
        std::lock_guard lock(socketMutex_);
        closing_ = true;
        const auto fd = svr_sock_.exchange(INVALID_SOCKET);
        if (fd != INVALID_SOCKET) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
        for (int connection : connections_)
            ::shutdown(connection, SHUT_RD);
    }

    // After the accept loop failed by itself: the library has closed the socket already.
    void forgetPort() {
        std::lock_guard lock(socketMutex_);
        svr_sock_ = INVALID_SOCKET;
    }

  private:
    bool process_and_close_socket(socket_t fd) override {
        if (!turningAway && track(fd)) {
            ConnectionStream stream(fd, Clock::now() + kRequestTime);
            switch (stream.readHead()) {
            case ConnectionStream::Head::Complete: {
                bool closed = false;
                process_request(stream, /*close_connection=*/true, closed, nullptr);
                break;
            }
            case ConnectionStream::Head::TooLarge:
                stream.write(std::string("HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                         "Content-Length: 0\r\nConnection: close\r\n\r\n"));
                stream.discardRest();
                break;
            case ConnectionStream::Head::Failed:
                break;
            }
            untrack(fd);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return true;
    }

    bool track(int fd) {
        std::lock_guard lock(socketMutex_);
        if (closing_)
            return false;
        connections_.insert(fd);
        return true;
    }
    void untrack(int fd) {
        std::lock_guard lock(socketMutex_);
        connections_.erase(fd);
    }

    std::mutex socketMutex_;
    bool closing_ = false;
    std::set<int> connections_;
};

// A fixed set of workers with a short queue. A connection that finds the queue full is closed
// at once on the accepting thread, so a burst costs neither threads nor memory.
class ConnectionWorkers : public httplib::TaskQueue {
  public:
    ConnectionWorkers() {
        // A thread that cannot be made means fewer workers, not a failure.
        try {
            while (threads_.size() < kWorkers)
                threads_.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
        }
    }
    ~ConnectionWorkers() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            if (!threads_.empty() && !stopping_ && jobs_.size() < kWaiting) {
                jobs_.push_back(std::move(fn));
                wake_.notify_one();
                return;
            }
        }
        turningAway = true;
        fn();
        turningAway = false;
    }

    // The accept loop has ended and the port is closed: what waits is closed unread, what runs
    // ends promptly (closePort() ended its input), and the workers are joined.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ && threads_.empty())
                return;
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto &thread : threads_)
            thread.join();
        threads_.clear();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                turningAway = stopping_;
            }
            job();
        }
    }

    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

void takeRequest(Rendezvous &rendezvous, const httplib::Request &request,
                 httplib::Response &response) {
    // Anything but the redirect (a favicon, a port scan, a page probing 127.0.0.1) is turned
    // away and the wait goes on.
    if (!isRedirectTarget(request.target)) {
        response.status = 404;
        return;
    }
    std::lock_guard lock(rendezvous.mutex);
    if (rendezvous.taken) {
        // Only the first redirect is served; one that raced it is turned away.
        response.status = 503;
        return;
    }
    rendezvous.taken = true;
    rendezvous.target = request.target;
    response.status = 200;
    response.set_content(std::string(kOAuthCallbackPage), "text/html; charset=utf-8");
    rendezvous.changed.notify_all();
}

nlohmann::json optionalValue(const std::map<std::string, std::string> &query, const char *key) {
    const auto it = query.find(key);
    if (it == query.end())
        return nullptr;
    return it->second;
}

} // namespace

std::map<std::string, std::string> parseQuery(std::string_view query) {
    std::map<std::string, std::string> pairs;
    std::size_t start = 0;
    for (;;) {
        const std::size_t amp = query.find('&', start);
        const std::string_view piece =
            query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            std::string key = percentDecode(piece.substr(0, equals));
            std::string value = equals == std::string_view::npos
                                    ? std::string()
                                    : percentDecode(piece.substr(equals + 1));
            if (isValidUtf8(key) && isValidUtf8(value))
                pairs.insert_or_assign(std::move(key), std::move(value));
        }
        if (amp == std::string_view::npos)
            return pairs;
        start = amp + 1;
    }
}

OAuthCallbackListener::OAuthCallbackListener(std::chrono::milliseconds timeout)
    : timeout_(timeout) {}

nlohmann::json OAuthCallbackListener::awaitCallback(std::uint16_t port) const {
    const int fd = bindLoopback(port);
    auto server = std::make_shared<LoopbackServer>(fd);
    auto rendezvous = std::make_shared<Rendezvous>();

    server->new_task_queue = [] { return new ConnectionWorkers(); };
    server->set_payload_max_length(kMaxBody);
    // Whatever the method, the first request for the redirect path is the one taken. Requests
    // with a body go through the ordinary handlers so that the body has been read first.
    const auto handler = [rendezvous](const httplib::Request &request,
                                      httplib::Response &response) {
        takeRequest(*rendezvous, request, response);
    };
    static const std::string kAnyPath = "[\\s\\S]*";
    server->Get(kAnyPath, handler);
    server->Post(kAnyPath, handler);
    server->Put(kAnyPath, handler);
    server->Patch(kAnyPath, handler);
    server->Delete(kAnyPath, handler);
    server->Options(kAnyPath, handler);
    server->set_pre_routing_handler(
        [rendezvous](const httplib::Request &request, httplib::Response &response) {
            static const std::set<std::string> kRouted = {"GET",   "HEAD",   "POST",   "PUT",
                                                          "PATCH", "DELETE", "OPTIONS"};
            if (kRouted.count(request.method))
                return httplib::Server::HandlerResponse::Unhandled;
            takeRequest(*rendezvous, request, response);
            return httplib::Server::HandlerResponse::Handled;
        });

    // The library refuses (400) a target with a second "?", such as /callback?x=1?code=5,
    // before reading the headers; its request line is sound all the same, so it is taken too.
    server->set_error_handler(httplib::Server::HandlerWithResponse(
        [rendezvous](const httplib::Request &request, httplib::Response &response) {
            const bool secondQuestionMark =
                std::count(request.target.begin(), request.target.end(), '?') > 1;
            const bool soundLine = !request.method.empty() &&
                                   (request.version == "HTTP/1.1" || request.version == "HTTP/1.0");
            if (response.status != 400 || !secondQuestionMark || !soundLine ||
                !isRedirectTarget(request.target))
                return httplib::Server::HandlerResponse::Unhandled;
            takeRequest(*rendezvous, request, response);
            return httplib::Server::HandlerResponse::Handled;
        }));

    std::thread acceptLoop([server, rendezvous] {
        if (server->listen_after_bind())
            return;
        const int error = errno;
        server->forgetPort();
        std::lock_guard lock(rendezvous->mutex);
        rendezvous->failure = osErrorText(error);
        rendezvous->changed.notify_all();
    });

    std::string target;
    std::optional<std::string> failure;
    {
        std::unique_lock lock(rendezvous->mutex);
        rendezvous->changed.wait_for(lock, timeout_,
                                     [&] { return rendezvous->taken || rendezvous->failure; });
        if (rendezvous->taken) {
            target = rendezvous->target;
        } else {
            failure = rendezvous->failure.value_or("Timed out waiting for the OAuth redirect");
            // A request that arrives while the port closes must not be shown the page.
            rendezvous->taken = true;
        }
    }
    server->closePort();
    acceptLoop.join();
    if (failure)
        throw CommandFailure(*failure);

    const std::size_t question = target.find('?');
    const auto query =
        parseQuery(question == std::string::npos ? std::string_view()
                                                 : std::string_view(target).substr(question + 1));
    nlohmann::json result = nlohmann::json::object();
    result["code"] = optionalValue(query, "code");
    result["state"] = optionalValue(query, "state");
    return result;
}

} // namespace tideloom::host
