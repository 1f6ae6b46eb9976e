#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tideloom::host {

using Json = nlohmann::json;

// The HTTP JSON relay. Each call builds its own client; failures throw
// shell::CommandFailure with the display text.
Json httpGetJson(const std::string &url, const std::optional<std::string> &bearerToken);
Json httpPostJson(const std::string &url, const std::optional<std::string> &bearerToken,
                  const Json &body);
// `form` is an object whose values are all strings.
Json httpPostForm(const std::string &url, const std::optional<std::string> &bearerToken,
                  const Json &form);

} // namespace tideloom::host
