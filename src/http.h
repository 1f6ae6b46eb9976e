#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tideloom::host {

using Json = nlohmann::json;

// The HTTP JSON relay. Each call builds its own client; failures throw
// shell::CommandFailure with the display text.
//
// Without `withStatus` the result is the parsed body. With it, the result is the object
// {"status": final HTTP status, "retryAfter": that answer's Retry-After text or null,
//  "body": the parsed body}; failures are the same, except that a 429 with a blank body
// answers body null, so that a rate limit always reaches the caller with its Retry-After.
Json httpGetJson(const std::string &url, const std::optional<std::string> &bearerToken,
                 bool withStatus = false);
Json httpPostJson(const std::string &url, const std::optional<std::string> &bearerToken,
                  const Json &body, bool withStatus = false);
// `form` is an object whose values are all strings.
Json httpPostForm(const std::string &url, const std::optional<std::string> &bearerToken,
                  const Json &form, bool withStatus = false);

} // namespace tideloom::host
