// Arbitrary keychain texts through the token-record reader: a record is a JSON object, and an
// unreadable one fails with the fixed text, quoting nothing of what was stored.
#include "fuzz/fuzzedhost.h"
#include "ui/connectors/oauth/tokenrecord.h"

#include <cstdlib>

using namespace tideloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    const std::string stored(reinterpret_cast<const char *>(data), size);
    fuzz::FuzzedHost host({}, stored);
    ui::setCommandTransport(&host);
    std::exception_ptr error;
    const auto record = fuzz::run(ui::readTokenRecord(QStringLiteral("tideloom-fuzz")), &error);
    if (record) {
        if (*record && !(*record)->is_object())
            std::abort();
        if (!*record && !stored.empty())
            std::abort(); // a stored text is either a record or a failure
    } else {
        try {
            std::rethrow_exception(error);
        } catch (const std::runtime_error &e) {
            if (std::string(e.what()) != "The stored sign-in is unreadable; connect the source again")
                std::abort();
        }
    }
    ui::setCommandTransport(nullptr);
    return 0;
}
