#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tideloom::host {

// A request address read the way browsers read addresses typed into the location bar:
// surrounding spaces and controls trimmed, tabs and line breaks dropped, scheme and host
// lower-cased, default ports dropped, dot segments resolved, unsafe bytes percent-encoded.
struct RequestUrl {
    enum class Kind {
        Invalid,     // not an address at all
        Unsupported, // an address, but not http or https with a host
        Http,        // an http or https address with a host
    };
    Kind kind = Kind::Invalid;
    // The normalised address without its user name and password (empty when Invalid): what
    // error texts name, since they reach logs and the screen.
    std::string href;
    // The normalised address as it is requested, user name and password included.
    std::string requestHref;
};

RequestUrl parseRequestUrl(std::string_view input);

// The application/x-www-form-urlencoded serialization of an object whose values are all
// strings: key=value pairs joined by "&", a space as "+", every byte other than ASCII
// letters, digits and *-._ as %XX.
std::string formUrlEncode(const nlohmann::json &form);

// Decodes "%XY" escapes; an escape that is not two hex digits is kept as it stands.
std::string percentDecode(std::string_view text);

} // namespace tideloom::host
