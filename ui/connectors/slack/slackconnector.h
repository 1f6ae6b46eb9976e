#pragma once

#include "ui/connectors/connector.h"
#include "ui/connectors/oauth/tokenrecord.h"
#include "ui/connectors/servicesettings.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <chrono>

namespace tideloom::ui {

// Slack: the messages that @-mention the signed-in user, and threaded replies to them.
class SlackConnector : public Connector {
  public:
    explicit SlackConnector(ServiceSettings settings);

    QCoro::Task<ConnectResult> connect() override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<std::vector<RawMention>> fetchMentions(SyncCursor cursor) override;
    Mention normalize(const RawMention &raw) const override;
    bool hasSendReply() const override { return true; }
    QCoro::Task<void> sendReply(Mention mention, QString text) override;

    // The names of the user ids: the signed-in user is "you"; a name found within the last hour
    // is taken as it is; the others are looked up all at once, one request per id. An id whose
    // look-up fails or is refused is left out (and asked again next time).
    QCoro::Task<QHash<QString, QString>> resolveSlackUserNames(QStringList ids,
                                                               TokenRecord record) const;

    static inline const QString kUserScopes =
        QStringLiteral("search:read,channels:history,groups:history,im:history,mpim:history,users:"
                       "read,chat:write");
    // Search pages: the most Slack gives per page, and how many pages one fetch reads at most.
    static constexpr int kSearchPageSize = 100;
    static constexpr int kSearchPageLimit = 5;
    // How long a looked-up name is used before it is asked again.
    static constexpr std::chrono::seconds kNameCacheLifetime{3600};

  private:
    QString api(const QString &method) const;
    QCoro::Task<nlohmann::json> exchangeCode(QString code, QString codeVerifier) const;
    QCoro::Task<std::optional<QString>> lookUpUserName(QString id, QString accessToken) const;

    struct CachedName {
        QString name;
        QDateTime resolvedAt;
    };

    ServiceSettings settings_;
    // user id -> name, kept across fetches so that a sync asks Slack only for new ids.
    mutable QHash<QString, CachedName> nameCache_;
};

} // namespace tideloom::ui
