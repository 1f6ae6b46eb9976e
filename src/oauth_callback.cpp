#include "src/oauth_callback.h"

#include "src/httpjson.h"
#include "src/httpurl.h"
#include "src/shell/command.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <httplib.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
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

// What the request handlers and the waiting worker share.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable changed;
    bool taken = false;
    std::string target;
    std::optional<std::string> failure;
};

// The library's server on a socket bound above. Connections are served on threads of their
// own that keep the server alive until they end, so closing the port never waits for a
// browser that holds an idle connection open.
class LoopbackServer : public httplib::Server {
  public:
    explicit LoopbackServer(int fd) { svr_sock_ = fd; }

    // Stops accepting and frees the port; connections already accepted finish on their own.
    void closePort() {
        std::lock_guard lock(socketMutex_);
        const auto fd = svr_sock_.exchange(INVALID_SOCKET);
        if (fd != INVALID_SOCKET) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    // After the accept loop failed by itself: the library has closed the socket already.
    void forgetPort() {
        std::lock_guard lock(socketMutex_);
        svr_sock_ = INVALID_SOCKET;
    }

  private:
    std::mutex socketMutex_;
};

class ConnectionThreads : public httplib::TaskQueue {
  public:
    explicit ConnectionThreads(std::weak_ptr<LoopbackServer> server) : server_(std::move(server)) {}

    void enqueue(std::function<void()> fn) override {
        std::thread([fn = std::move(fn), keepAlive = server_.lock()] {
            // A browser that goes away before the page is written must cost an EPIPE, not
            // the process.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            fn();
        }).detach();
    }

    void shutdown() override {}

  private:
    std::weak_ptr<LoopbackServer> server_;
};

void takeRequest(Rendezvous &rendezvous, const httplib::Request &request,
                 httplib::Response &response) {
    std::lock_guard lock(rendezvous.mutex);
    if (rendezvous.taken) {
        // Only the first request is served; one that raced it is turned away.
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

    server->new_task_queue = [weak = std::weak_ptr<LoopbackServer>(server)] {
        return new ConnectionThreads(weak);
    };
    // One request per connection, so the browser is not kept waiting on an open one.
    server->set_keep_alive_max_count(1);
    // Whatever the method and path, the first request is the one taken. Requests with a
    // body go through the ordinary handlers so that the body has been read first.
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

    // The library refuses (400) a target with a second "?", such as /cb?x=1?code=5, before
    // reading the headers; its request line is sound all the same, so it is taken too.
    server->set_error_handler(httplib::Server::HandlerWithResponse(
        [rendezvous](const httplib::Request &request, httplib::Response &response) {
            const bool secondQuestionMark =
                std::count(request.target.begin(), request.target.end(), '?') > 1;
            const bool soundLine = !request.method.empty() &&
                                   (request.version == "HTTP/1.1" || request.version == "HTTP/1.0");
            if (response.status != 400 || !secondQuestionMark || !soundLine)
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
