// Feeds arbitrary query strings to the loopback listener's query parser.
#include "src/http/jsonreader.h"
#include "src/oauth_callback/listener.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string query(reinterpret_cast<const char *>(data), size);
    const auto pairs = tideloom::host::parseQuery(query);
    std::size_t pieces = 1;
    for (char c : query)
        pieces += c == '&';
    if (pairs.size() > pieces)
        std::abort();
    for (const auto &[key, value] : pairs) {
        // Only UTF-8 pairs are kept, and decoding never makes a text longer.
        if (!tideloom::host::isValidUtf8(key) || !tideloom::host::isValidUtf8(value))
            std::abort();
        if (key.size() > query.size() || value.size() > query.size())
            std::abort();
    }
    return 0;
}
