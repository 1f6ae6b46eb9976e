#include "ui/connectors/appconnectors.h"
#include "ui/connectors/registry.h"
#include "ui/connectors/servicesettings.h"

#include <gtest/gtest.h>

using namespace tideloom::ui;

namespace {

// A connector with nothing behind it: only its id and name matter to the registry.
class NamedConnector : public Connector {
  public:
    NamedConnector(QString id, QString name) : Connector({.id = id, .name = name}) {}
    QCoro::Task<ConnectResult> connect() override { co_return ConnectResult{id(), name()}; }
    QCoro::Task<void> disconnect() override { co_return; }
    QCoro::Task<std::vector<RawMention>> fetchMentions(SyncCursor) override { co_return {}; }
    Mention normalize(const RawMention &) const override { return {}; }
};

QStringList idsOf(const ConnectorRegistry &registry) {
    QStringList ids;
    for (const auto &connector : registry.listConnectors())
        ids.append(connector->id());
    return ids;
}

TEST(ConnectorRegistry, KeepsRegistrationOrderAndFindsById) {
    ConnectorRegistry registry;
    for (const char *id : {"zeta", "alpha", "mid"})
        registry.registerConnector(std::make_shared<NamedConnector>(id, id));
    EXPECT_EQ(idsOf(registry), (QStringList{"zeta", "alpha", "mid"}));
    ASSERT_TRUE(registry.getConnector("alpha"));
    EXPECT_EQ(registry.getConnector("alpha")->name(), "alpha");
    EXPECT_EQ(registry.getConnector("missing"), nullptr);

    // The list is a copy: changing it leaves the registry alone.
    auto list = registry.listConnectors();
    list.clear();
    EXPECT_EQ(registry.listConnectors().size(), 3u);
}

TEST(ConnectorRegistry, ASecondConnectorWithATakenIdIsRefused) {
    ConnectorRegistry registry;
    registry.registerConnector(std::make_shared<NamedConnector>("slack", "first"));
    try {
        registry.registerConnector(std::make_shared<NamedConnector>("slack", "second"));
        ADD_FAILURE() << "the duplicate was registered";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Connector \"slack\" is already registered");
    }
    EXPECT_EQ(registry.listConnectors().size(), 1u);
    EXPECT_EQ(registry.getConnector("slack")->name(), "first");
}

TEST(ApplicationConnectors, RegistersSlackOutlookJiraInOrderOnce) {
    ConnectorRegistry registry;
    registerApplicationConnectors(registry, ServiceSettings::fromBuild());
    EXPECT_EQ(idsOf(registry), (QStringList{"slack", "outlook", "jira"}));

    // Again: nothing raised, nothing added, the first ones kept.
    const auto first = registry.getConnector("outlook");
    EXPECT_NO_THROW(registerApplicationConnectors(registry, ServiceSettings::fromBuild()));
    EXPECT_EQ(idsOf(registry), (QStringList{"slack", "outlook", "jira"}));
    EXPECT_EQ(registry.getConnector("outlook"), first);
}

TEST(ApplicationConnectors, DescribeThemselves) {
    ConnectorRegistry registry;
    registerApplicationConnectors(registry, ServiceSettings::fromBuild());
    struct Expected {
        const char *id, *name, *icon;
        bool canReply, supportsThreads, hasSendReply;
    };
    const Expected expected[] = {
        {"slack", "Slack", "slack.svg", true, true, true},
        {"outlook", "Outlook", "outlook.svg", true, true, true},
        {"jira", "Jira & Confluence", "jira.svg", true, false, false},
    };
    for (const auto &e : expected) {
        const auto connector = registry.getConnector(e.id);
        ASSERT_TRUE(connector) << e.id;
        EXPECT_EQ(connector->name(), e.name);
        EXPECT_EQ(connector->icon(), e.icon);
        EXPECT_EQ(connector->authMethod(), "oauth2");
        EXPECT_EQ(connector->capabilities().canReply, e.canReply) << e.id;
        EXPECT_EQ(connector->capabilities().supportsThreads, e.supportsThreads) << e.id;
        EXPECT_EQ(connector->hasSendReply(), e.hasSendReply) << e.id;
    }
}

} // namespace
