#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tideloom::host {

// A JSON text that is not exactly one value. what() is the description of the fault
// followed by " at line L column C".
class JsonReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The deepest nesting of arrays and objects the reader accepts.
inline constexpr int kJsonMaxDepth = 128;

// Decodes bytes as UTF-8, replacing every maximal invalid subsequence by U+FFFD.
std::string repairUtf8(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// True when the (valid UTF-8) text is empty or holds only White_Space characters.
bool isBlankText(std::string_view text);

// Reads the whole (valid UTF-8) text as exactly one strict JSON value surrounded only by
// JSON white space. Integers that fit 64 bits (signed or unsigned) stay exact; every other
// number is a double. A repeated object key keeps its last value. Throws JsonReadError.
nlohmann::json readJson(std::string_view text);

} // namespace tideloom::host
