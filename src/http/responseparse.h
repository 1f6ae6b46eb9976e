#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tideloom::host {

// Turns an answer (status code and the whole body) into the relay's result: the body's one
// JSON value whatever the status, null for a blank body with a 2xx status. Throws
// shell::CommandFailure with the text the page receives otherwise.
nlohmann::json parseResponse(int status, const std::string &body);

// The standard reason phrase of a status code, or "<unknown status code>".
std::string reasonPhrase(int status);

} // namespace tideloom::host
