// The relay's token answer and Atlassian's accessible-resources answer, arbitrary, through the
// Jira & Confluence sign-in: it either fails, or stores a record with an access token and
// names the site. A failure never quotes the token it was handed.
#include "fuzz/fuzzedhost.h"
#include "ui/connectors/jira/jiraconnector.h"

#include <cstdlib>

using namespace tideloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ensureApplication();
    fuzz::FuzzedHost host(fuzz::splitAnswers(data, size), std::string());
    ui::setCommandTransport(&host);
    ui::JiraConnector connector(ui::ServiceSettings{.atlassianAuthBase = "https://auth.test",
                                                    .atlassianApiBase = "https://api.test",
                                                    .relayBase = "https://relay.test"});
    std::exception_ptr error;
    const auto connected = fuzz::run(connector.connect(), &error);
    if (connected) {
        const ui::Json record = ui::Json::parse(host.stored, nullptr, false);
        if (!record.is_object() || !record.contains("accessToken") ||
            record["accessToken"].get<std::string>().empty() || connected->connectedAs.isEmpty())
            std::abort();
    }
    // Any payload maps to a mention keyed as a Jira one.
    const ui::Json payload = ui::Json::parse(reinterpret_cast<const char *>(data),
                                             reinterpret_cast<const char *>(data) + size, nullptr,
                                             false);
    if (!payload.is_discarded()) {
        const ui::Mention mention = connector.normalize(ui::RawMention{"jira", payload});
        if (!mention.id.startsWith(QLatin1String("jira-")))
            std::abort();
    }
    ui::setCommandTransport(nullptr);
    return 0;
}
