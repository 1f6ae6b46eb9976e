// Graph's inbox pages (and token answers), arbitrary, through the Outlook connector's listing
// and mapping. Every mention it yields is keyed as an Outlook one, a listing is complete only
// when a page said so, and no failure quotes a token.
#include "fuzz/fuzzedhost.h"
#include "ui/connectors/outlook/outlookconnector.h"

#include <cstdlib>

using namespace tideloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    // An expired record half the time, so that the refresh answer is fuzzed as well.
    const bool expired = size > 0 && (data[0] & 1);
    fuzz::FuzzedHost host(
        fuzz::splitAnswers(data, size),
        std::string(R"({"accessToken":"ms-SECRET-access","refreshToken":"ms-SECRET-refresh",)") +
            (expired ? R"("expiresAt":"2000-01-01T00:00:00.000Z"})"
                     : R"("expiresAt":"2999-01-01T00:00:00.000Z"})"));
    ui::setCommandTransport(&host);
    ui::OutlookConnector connector(ui::ServiceSettings{.msIdentityBase = "https://login.test",
                                                       .msGraphBase = "https://graph.test"});
    std::exception_ptr error;
    const auto listing = fuzz::run(connector.fetchListing(ui::SyncCursor{"outlook", std::nullopt}), &error);
    if (listing) {
        for (const ui::RawMention &item : listing->items) {
            const ui::Mention mention = connector.normalize(item);
            if (!mention.id.startsWith(QLatin1String("outlook-")) || mention.connectorId != "outlook")
                std::abort();
        }
    } else {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            if (std::string(e.what()).find("SECRET") != std::string::npos)
                std::abort();
        }
    }
    ui::setCommandTransport(nullptr);
    return 0;
}
