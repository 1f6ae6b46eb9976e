#include "ui/connectors/appconnectors.h"

#include "ui/connectors/jira/jiraconnector.h"
#include "ui/connectors/outlook/outlookconnector.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/servicesettings.h"
#include "ui/connectors/slack/slackconnector.h"

namespace tideloom::ui {

void registerApplicationConnectors(ConnectorRegistry &registry, const ServiceSettings &settings) {
    // The order here is the order of the sidebar and of the runner's starts.
    std::vector<std::shared_ptr<Connector>> connectors{
        std::make_shared<SlackConnector>(settings),
        std::make_shared<OutlookConnector>(settings),
        std::make_shared<JiraConnector>(settings),
    };
    for (auto &connector : connectors) {
        if (!registry.getConnector(connector->id()))
            registry.registerConnector(std::move(connector));
    }
}

} // namespace tideloom::ui
