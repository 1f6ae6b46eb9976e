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

    QCoro::Task<ConnectResult> connect() override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<std::vector<RawMention>> fetchMentions(SyncCursor cursor) override;
    Mention normalize(const RawMention &raw) const override;

    static inline const QString kScope =
        QStringLiteral("offline_access read:jira-work read:jira-user "
                       "read:confluence-content.summary read:confluence-user");

  private:
    ServiceSettings settings_;
};

} // namespace tideloom::ui
