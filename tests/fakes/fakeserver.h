#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tideloom::fakes {

using Json = nlohmann::json;

// One request as a fake service received it.
struct RecordedRequest {
    std::string method;
    std::string path;                              // percent-decoded
    std::string target;                            // as sent: path and query, still encoded
    std::multimap<std::string, std::string> query; // decoded query parameters
    std::map<std::string, std::string> form;       // decoded fields of a form body
    std::string contentType;
    std::optional<std::string> authorization; // the header's value, when sent
    std::string body;
    Json json; // the body parsed, when it is JSON (else null)

    // The token after "Bearer ", when the Authorization header is a bearer one.
    std::optional<std::string> bearerToken() const;
    // The query text of `target` (after the first "?"), still encoded.
    std::string rawQuery() const;
    std::string param(const std::string &key) const;
};

// What an endpoint answers instead of its usual answer while a fault is switched on.
struct Fault {
    int status = 500;
    std::string body;
    std::string contentType = "application/json";

    // A service's error object in JSON (a success for the relay, whatever the status).
    static Fault errorObject(Json object, int status = 400);
    // An HTML error page (not JSON).
    static Fault htmlPage(int status = 500);
    // No body at all, with an error status.
    static Fault emptyBody(int status = 503);
};

// A small real HTTP server on 127.0.0.1 on a free port, recording every request. Subclasses
// add the endpoints of one service. Handlers run on the server's own threads; subclasses guard
// their state with mutex().
class FakeServer {
  public:
    FakeServer();
    virtual ~FakeServer();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base() const;

    // The requests received so far for a (decoded) path, in arrival order; all of them when
    // `path` is empty.
    std::vector<RecordedRequest> requests(const std::string &path = {}) const;
    void clearRequests();

    // Switches a fault on for a path (std::nullopt switches it off).
    void setFault(const std::string &path, std::optional<Fault> fault);
    // Makes a path answer only after `delay` (its usual answer or its fault).
    void setDelay(const std::string &path, std::chrono::milliseconds delay);
    // Makes a path answer only once `released` holds (checked every few milliseconds), or after
    // `limit` at the latest; holdsTimedOut() counts the answers the limit let go.
    void setHold(const std::string &path, std::function<bool()> released,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));
    int holdsTimedOut() const;

    // Every secret the fake has handed out (access, refresh and id tokens), oldest first: what
    // must never turn up outside the keychain.
    std::vector<std::string> handedOutSecrets() const;

  protected:
    // Notes a secret as handed out (with or without mutex() held).
    void noteSecret(const std::string &secret);
    using Handler = std::function<void(const RecordedRequest &, httplib::Response &)>;
    // Routes are httplib patterns (regular expressions over the decoded path).
    void onGet(const std::string &pattern, Handler handler);
    void onPost(const std::string &pattern, Handler handler);
    // Binds and starts serving; the last step of a subclass's constructor.
    void start();
    // Stops serving and waits for the answers under way; the first step of a subclass's
    // destructor, so that no handler outlives the state it reads.
    void stop();

    static void answerJson(httplib::Response &response, const Json &body, int status = 200);
    std::mutex &mutex() const { return mutex_; }

  private:
    void serve(const httplib::Request &request, httplib::Response &response,
               const Handler &handler);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, Fault> faults_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    struct Hold {
        std::function<bool()> released;
        std::chrono::milliseconds limit;
    };
    std::map<std::string, Hold> holds_;
    int holdsTimedOut_ = 0;
    mutable std::mutex secretsMutex_;
    std::vector<std::string> secrets_;
};

} // namespace tideloom::fakes
