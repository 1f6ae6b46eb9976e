// Feeds arbitrary answer bodies to the relay's answer reader.
#include "src/http/jsonreader.h"
#include "src/http/responseparse.h"
#include "src/shell/command.h"

#include <cstdlib>
#include <cstring>
#include <string>

using tideloom::host::JsonReadError;

namespace {

// Every reader error ends with " at line L column C".
bool endsWithPosition(const std::string &text)
{
    const std::size_t at = text.rfind(" at line ");
    if (at == std::string::npos)
        return false;
    const std::size_t column = text.find(" column ", at);
    if (column == std::string::npos)
        return false;
    const auto digits = [](const std::string &s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    return digits(text.substr(at + 9, column - at - 9)) && digits(text.substr(column + 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    const std::string text = tideloom::host::repairUtf8(body);
    if (!tideloom::host::isValidUtf8(text))
        std::abort();

    nlohmann::json value;
    try {
        value = tideloom::host::readJson(text);
    } catch (const JsonReadError &error) {
        if (!endsWithPosition(error.what()))
            std::abort();
        return 0;
    }
    // Whatever is accepted is JSON another reader agrees on, and what we write of it reads
    // back to the same value.
    if (nlohmann::json::parse(text, nullptr, false) != value)
        std::abort();
    if (tideloom::host::readJson(value.dump()) != value)
        std::abort();

    // The relay's own entry point agrees, for a success status and a failing one.
    for (int status : {200, 500}) {
        try {
            if (tideloom::host::parseResponse(status, body) != value)
                std::abort();
        } catch (const tideloom::shell::CommandFailure &) {
            std::abort();
        }
    }
    return 0;
}
