#include "tests/fakes/fakeserver.h"

#include <httplib.h>
#include <sys/socket.h>

namespace tideloom::fakes {

std::optional<std::string> RecordedRequest::bearerToken() const {
    static const std::string prefix = "Bearer ";
    if (!authorization || authorization->rfind(prefix, 0) != 0)
        return std::nullopt;
    return authorization->substr(prefix.size());
}

std::string RecordedRequest::rawQuery() const {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

std::string RecordedRequest::param(const std::string &key) const {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

Fault Fault::errorObject(Json object, int status) {
    return Fault{status, object.dump(), "application/json"};
}

Fault Fault::htmlPage(int status) {
    return Fault{status, "<html><body><h1>Internal Server Error</h1></body></html>",
                 "text/html; charset=utf-8"};
}

Fault Fault::emptyBody(int status) {
    return Fault{status, std::string(), "application/json"};
}

FakeServer::FakeServer() : server_(std::make_unique<httplib::Server>()) {
    // Address re-use only: never a second listener on a port that is taken.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // One request per connection, so that stopping never waits for an idle client.
    server_->set_keep_alive_max_count(1);
}

FakeServer::~FakeServer() {
    stop();
}

void FakeServer::stop() {
    if (thread_.joinable()) {
        // stop() only takes effect once the accept loop runs.
        while (!server_->is_running())
            std::this_thread::yield();
        server_->stop();
        thread_.join();
    }
}

std::vector<std::string> FakeServer::handedOutSecrets() const {
    std::lock_guard lock(secretsMutex_);
    return secrets_;
}

void FakeServer::noteSecret(const std::string &secret) {
    std::lock_guard lock(secretsMutex_);
    secrets_.push_back(secret);
}

std::string FakeServer::base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> FakeServer::requests(const std::string &path) const {
    std::lock_guard lock(mutex_);
    if (path.empty())
        return requests_;
    std::vector<RecordedRequest> matching;
    for (const auto &request : requests_) {
        if (request.path == path)
            matching.push_back(request);
    }
    return matching;
}

void FakeServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeServer::setFault(const std::string &path, std::optional<Fault> fault) {
    std::lock_guard lock(mutex_);
    if (fault)
        faults_[path] = std::move(*fault);
    else
        faults_.erase(path);
}

void FakeServer::setDelay(const std::string &path, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delays_[path] = delay;
}

void FakeServer::setHold(const std::string &path, std::function<bool()> released,
                         std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    holds_[path] = Hold{std::move(released), limit};
}

int FakeServer::holdsTimedOut() const {
    std::lock_guard lock(mutex_);
    return holdsTimedOut_;
}

void FakeServer::onGet(const std::string &pattern, Handler handler) {
    server_->Get(pattern,
                 [this, handler](const httplib::Request &request, httplib::Response &response) {
                     serve(request, response, handler);
                 });
}

void FakeServer::onPost(const std::string &pattern, Handler handler) {
    server_->Post(pattern,
                  [this, handler](const httplib::Request &request, httplib::Response &response) {
                      serve(request, response, handler);
                  });
}

void FakeServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("fake server: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void FakeServer::answerJson(httplib::Response &response, const Json &body, int status) {
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

void FakeServer::serve(const httplib::Request &request, httplib::Response &response,
                       const Handler &handler) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    recorded.target = request.target;
    for (const auto &[key, value] : request.params)
        recorded.query.emplace(key, value);
    recorded.contentType = request.get_header_value("Content-Type");
    if (request.has_header("Authorization"))
        recorded.authorization = request.get_header_value("Authorization");
    recorded.body = request.body;
    if (recorded.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
        httplib::Params fields;
        httplib::detail::parse_query_text(request.body, fields);
        for (const auto &[key, value] : fields)
            recorded.form[key] = value;
    }
    recorded.json = Json::parse(request.body, nullptr, false);
    if (recorded.json.is_discarded())
        recorded.json = nullptr;

    std::optional<Fault> fault;
    std::chrono::milliseconds delay{0};
    std::optional<Hold> hold;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
        if (auto it = faults_.find(request.path); it != faults_.end())
            fault = it->second;
        if (auto it = delays_.find(request.path); it != delays_.end())
            delay = it->second;
        if (auto it = holds_.find(request.path); it != holds_.end())
            hold = it->second;
    }
    // A slow service: the answer leaves late.
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
    if (hold) {
        const auto deadline = std::chrono::steady_clock::now() + hold->limit;
        while (!hold->released()) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::lock_guard lock(mutex_);
                ++holdsTimedOut_;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (fault) {
        response.status = fault->status;
        if (!fault->body.empty())
            response.set_content(fault->body, fault->contentType);
        return;
    }
    handler(recorded, response);
}

} // namespace tideloom::fakes
