#pragma once

#include "ui/connectors/connector.h"
#include "ui/connectors/oauth/tokenrecord.h"
#include "ui/connectors/servicesettings.h"

namespace tideloom::ui {

// Jira & Confluence: connects an Atlassian account and records its first site. Fetching is
// not built yet, so it contributes no items; it cannot send replies.
class JiraConnector : public Connector {
  public:
    explicit JiraConnector(ServiceSettings settings);

    QString id() const override { return QStringLiteral("jira"); }
    QString name() const override { return QStringLiteral("Jira & Confluence"); }
    QString icon() const override { return QStringLiteral("jira.svg"); }
    QString authMethod() const override { return QStringLiteral("oauth2"); }
    ConnectorCapabilities capabilities() const override { return {true, false}; }

    QCoro::Task<ConnectResult> connect() override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<std::vector<RawMention>> fetchMentions(SyncCursor cursor) override;
    Mention normalize(const RawMention &raw) const override;

    QCoro::Task<std::optional<TokenRecord>> readTokenRecord() const;

    static constexpr std::uint16_t kPort = 17654;
    static inline const QString kRedirectUri = QStringLiteral("http://localhost:17654/callback");
    static inline const QString kScope =
        QStringLiteral("offline_access read:jira-work read:jira-user "
                       "read:confluence-content.summary read:confluence-user");
    static inline const QString kService = QStringLiteral("tideloom-jira");

  private:
    ServiceSettings settings_;
};

} // namespace tideloom::ui
