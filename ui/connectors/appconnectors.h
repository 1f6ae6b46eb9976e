#pragma once

namespace tideloom::ui {

class ConnectorRegistry;
struct ServiceSettings;

// Registers Slack, Outlook and Jira & Confluence, in that order, each only when no connector
// of its id is registered yet (so calling it twice raises nothing).
void registerApplicationConnectors(ConnectorRegistry &registry, const ServiceSettings &settings);

} // namespace tideloom::ui
