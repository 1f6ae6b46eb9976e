#pragma once

#include "ui/connectors/connector.h"
#include "ui/connectors/oauth/tokenrecord.h"
#include "ui/connectors/servicesettings.h"

#include <QHash>
#include <QStringList>

namespace tideloom::ui {

// Slack: the messages that @-mention the signed-in user, and threaded replies to them.
class SlackConnector : public Connector {
  public:
    explicit SlackConnector(ServiceSettings settings);

    QString id() const override { return QStringLiteral("slack"); }
    QString name() const override { return QStringLiteral("Slack"); }
    QString icon() const override { return QStringLiteral("slack.svg"); }
    QString authMethod() const override { return QStringLiteral("oauth2"); }
    ConnectorCapabilities capabilities() const override { return {true, true}; }

    QCoro::Task<ConnectResult> connect() override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<std::vector<RawMention>> fetchMentions(SyncCursor cursor) override;
    Mention normalize(const RawMention &raw) const override;
    bool hasSendReply() const override { return true; }
    QCoro::Task<void> sendReply(Mention mention, QString text) override;

    QCoro::Task<std::optional<TokenRecord>> readTokenRecord() const;
    // The names of the user ids: the signed-in user is "you"; the others are looked up all at
    // once. An id whose look-up fails or is refused is left out.
    QCoro::Task<QHash<QString, QString>> resolveSlackUserNames(QStringList ids,
                                                               TokenRecord record) const;

    static constexpr std::uint16_t kPort = 17652;
    static inline const QString kRedirectUri = QStringLiteral("http://127.0.0.1:17652/callback");
    static inline const QString kUserScopes =
        QStringLiteral("search:read,channels:history,groups:history,im:history,mpim:history,users:"
                       "read,chat:write");
    static inline const QString kService = QStringLiteral("tideloom-slack");

  private:
    QString api(const QString &method) const;
    QCoro::Task<nlohmann::json> exchangeCode(QString code, QString codeVerifier) const;
    QCoro::Task<std::optional<QString>> lookUpUserName(QString id, QString accessToken) const;

    ServiceSettings settings_;
};

} // namespace tideloom::ui
