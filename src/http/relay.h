#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tideloom::host {

using Json = nlohmann::json;

// How long a call waits on a server before it fails with "error sending request for url (…):
// operation timed out". A connection lost while the laptop slept would otherwise hold its call
// for ever.
struct HttpTimeouts {
    // For the TCP (and TLS) connection to be set up.
    std::chrono::milliseconds connect{15000};
    // For a byte in either direction, at any point of the exchange.
    std::chrono::seconds stall{60};
};

// The HTTP JSON relay. Each call builds its own client; failures throw
// shell::CommandFailure with the display text.
//
// Without `withStatus` the result is the parsed body. With it, the result is the object
// {"status": final HTTP status, "retryAfter": that answer's Retry-After text or null,
//  "body": the parsed body}; failures are the same, except that a 429 with a blank body
// answers body null, so that a rate limit always reaches the caller with its Retry-After.
Json httpGetJson(const std::string &url, const std::optional<std::string> &bearerToken,
                 bool withStatus = false, const HttpTimeouts &timeouts = {});
Json httpPostJson(const std::string &url, const std::optional<std::string> &bearerToken,
                  const Json &body, bool withStatus = false, const HttpTimeouts &timeouts = {});
// `form` is an object whose values are all strings.
Json httpPostForm(const std::string &url, const std::optional<std::string> &bearerToken,
                  const Json &form, bool withStatus = false, const HttpTimeouts &timeouts = {});

} // namespace tideloom::host
