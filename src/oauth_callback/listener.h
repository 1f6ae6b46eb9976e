#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tideloom::host {

// The one-shot loopback listener that catches an OAuth redirect on 127.0.0.1.
class OAuthCallbackListener {
  public:
    explicit OAuthCallbackListener(std::chrono::milliseconds timeout = std::chrono::seconds(120));

    // Listens on 127.0.0.1:port, takes the first complete request for /callback whatever its
    // method, answers it with the "you can close this tab" page and closes the port again.
    // Requests for any other path get 404 and the wait goes on. A few connections are served
    // at once, each for a bounded time; the rest are closed unread. Blocks until the redirect
    // arrives or the timeout passes. Answers { "code": text|null, "state": text|null } or
    // throws shell::CommandFailure.
    nlohmann::json awaitCallback(std::uint16_t port) const;

  private:
    std::chrono::milliseconds timeout_;
};

// The parameters of a query string: pairs split at "&" and at the first "=", %XX decoded
// ("+" stays "+", a bad escape stays as written), pairs that do not decode to UTF-8 dropped,
// the last of a repeated key kept.
std::map<std::string, std::string> parseQuery(std::string_view query);

// The page the browser shows once the redirect has arrived.
extern const std::string_view kOAuthCallbackPage;

} // namespace tideloom::host
