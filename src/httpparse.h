#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tideloom::host {

// Turns a response (status, reason phrase, body bytes) into the relay's answer or throws
// shell::CommandFailure with its text.
nlohmann::json parseResponse(int status, const std::string &body);

} // namespace tideloom::host
