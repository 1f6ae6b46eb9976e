#pragma once

// Small servers on 127.0.0.1 that the relay talks to in tests.

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tideloom::test {

// What a server saw of one request.
struct SeenRequest {
    std::string method;
    std::string target;
    httplib::Headers headers;
    std::string body;
};

// An HTTP server (the library's) on a free port; every request is recorded and then handed
// to the test's handler.
class RecordingServer {
  public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    explicit RecordingServer(Handler handler = {}) : RecordingServer(nullptr, std::move(handler)) {}

    ~RecordingServer() {
        // stop() does nothing until the accept loop runs; it starts at once.
        while (!server_->is_running())
            std::this_thread::yield();
        server_->stop();
        thread_.join();
    }

    int port() const { return port_; }
    std::string url(const std::string &target) const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + target;
    }

    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  protected:
    RecordingServer(std::unique_ptr<httplib::Server> server, Handler handler,
                    std::string scheme = "http")
        : server_(server ? std::move(server) : std::make_unique<httplib::Server>()),
          scheme_(std::move(scheme)) {
        auto record = [this, handler](const httplib::Request &request,
                                      httplib::Response &response) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(
                    {request.method, request.target, request.headers, request.body});
            }
            if (handler)
                handler(request, response);
        };
        const std::string any = "[\\s\\S]*";
        server_->Get(any, record);
        server_->Post(any, record);
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> requests_;
};

// The same over TLS with the given certificate and key files.
class TlsRecordingServer : public RecordingServer {
  public:
    TlsRecordingServer(const std::string &certFile, const std::string &keyFile, Handler handler)
        : RecordingServer(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str()),
                          std::move(handler), "https") {}
};

// A listening socket on a free port of 127.0.0.1, nothing more.
inline int listenOnFreePort(int &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(fd, 128);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A server that speaks raw bytes: for each connection it reads the request (head and
// Content-Length body), records it byte for byte and answers with `reply` (which may be
// anything: a truncated body, garbage, nothing at all). With `hold` set it answers nothing
// and keeps every connection open until release() or destruction.
class RawServer {
  public:
    explicit RawServer(std::string reply, bool hold = false)
        : reply_(std::move(reply)), hold_(hold) {
        listenFd_ = listenOnFreePort(port_);
        thread_ = std::thread([this] { acceptLoop(); });
    }

    ~RawServer() {
        ::shutdown(listenFd_, SHUT_RDWR);
        thread_.join();
        ::close(listenFd_);
        release();
    }

    int port() const { return port_; }
    std::string url(const std::string &target) const {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Closes every held connection: the clients see the connection end before any answer.
    void release() {
        std::lock_guard lock(mutex_);
        for (int fd : held_) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
        held_.clear();
    }

  private:
    void acceptLoop() {
        for (;;) {
            const int client = ::accept(listenFd_, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request = readRequest(client);
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
            if (hold_) {
                held_.push_back(client);
                continue;
            }
            std::size_t sent = 0;
            while (sent < reply_.size()) {
                const auto n =
                    ::send(client, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
    }

    static std::string readRequest(int fd) {
        std::string data;
        char buffer[4096];
        std::size_t expected = std::string::npos;
        while (expected == std::string::npos || data.size() < expected) {
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
            const std::size_t headEnd = data.find("\r\n\r\n");
            if (expected == std::string::npos && headEnd != std::string::npos) {
                std::size_t length = 0;
                const std::size_t at = data.find("Content-Length: ");
                if (at != std::string::npos && at < headEnd)
                    length = std::stoul(data.substr(at + 16));
                expected = headEnd + 4 + length;
            }
        }
        return data;
    }

    std::string reply_;
    bool hold_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
};

} // namespace tideloom::test
