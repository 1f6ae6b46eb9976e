// Slack's search and users.info answers, arbitrary, through the Slack connector's whole sync
// path: pages read, names looked up, each match mapped to a mention. Every mention it yields
// is keyed as a Slack one, and no failure quotes the access token.
#include "fuzz/fuzzedhost.h"
#include "ui/connectors/slack/slackconnector.h"

#include <cstdlib>

using namespace tideloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    fuzz::FuzzedHost host(fuzz::splitAnswers(data, size),
                          R"({"accessToken":"xoxp-SECRET-7f3a","userId":"U0SELF","teamId":"T0"})");
    ui::setCommandTransport(&host);
    ui::SlackConnector connector(ui::ServiceSettings{.slackBase = "https://slack.test"});
    std::exception_ptr error;
    const auto listing = fuzz::run(connector.fetchListing(ui::SyncCursor{"slack", std::nullopt}), &error);
    if (listing) {
        for (const ui::RawMention &item : listing->items) {
            try {
                const ui::Mention mention = connector.normalize(item);
                if (!mention.id.startsWith(QLatin1String("slack-")) || mention.connectorId != "slack")
                    std::abort();
            } catch (const std::runtime_error &e) {
                if (std::string(e.what()).find("SECRET") != std::string::npos)
                    std::abort();
            }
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
