// Feeds arbitrary addresses to the relay's address normaliser.
#include "src/http/requesturl.h"

#include <cstdlib>
#include <string>

using tideloom::host::parseRequestUrl;
using tideloom::host::RequestUrl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const RequestUrl url = parseRequestUrl(input);
    if (url.kind == RequestUrl::Kind::Invalid) {
        if (!url.href.empty())
            std::abort();
        return 0;
    }
    // A normalised address is its own normal form.
    const RequestUrl again = parseRequestUrl(url.href);
    if (again.kind != url.kind || again.href != url.href)
        std::abort();
    return 0;
}
