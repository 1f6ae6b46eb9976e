#include "ui/connectors/jira/jiraconnector.h"

#include "ui/connectors/jsonfields.h"
#include "ui/connectors/oauth/oauthencoding.h"
#include "ui/connectors/oauth/signin.h"
#include "ui/connectors/relay.h"
#include "ui/store/rowmapping.h"

#include <stdexcept>

namespace tideloom::ui {

JiraConnector::JiraConnector(ServiceSettings settings)
    : Connector({.id = QStringLiteral("jira"),
                 .name = QStringLiteral("Jira & Confluence"),
                 .icon = QStringLiteral("jira.svg"),
                 .capabilities = {.canReply = true, .supportsThreads = false},
                 .loopbackPort = 17654,
                 .redirectUri = QStringLiteral("http://localhost:17654/callback"),
                 .keychainService = QStringLiteral("tideloom-jira")}),
      settings_(std::move(settings)) {}

QCoro::Task<ConnectResult> JiraConnector::connect() {
    const QString state = createOAuthState();
    const QString authorizeUrl = settings_.atlassianAuthBase + QStringLiteral("/authorize?") +
                                 formEncode({{"audience", settings_.atlassianAudience},
                                             {"client_id", settings_.atlassianClientId},
                                             {"scope", kScope},
                                             {"redirect_uri", description().redirectUri},
                                             {"state", state},
                                             {"response_type", "code"},
                                             {"prompt", "consent"}});
    AuthorizationRequest signIn{description().loopbackPort, authorizeUrl, state,
                                QStringLiteral("Atlassian did not return an authorization code")};
    const QString code = co_await awaitAuthorizationCode(std::move(signIn));

    // The relay holds the client secret and completes the exchange with Atlassian.
    Json body = Json::object();
    body["grant_type"] = "authorization_code";
    body["code"] = code.toStdString();
    body["redirect_uri"] = description().redirectUri.toStdString();
    const Json answer = co_await httpPostJson(settings_.relayBase + QStringLiteral("/jira/token"),
                                              std::nullopt, std::move(body));
    const auto accessToken = nonEmptyTextField(answer, "access_token");
    if (!accessToken)
        throw std::runtime_error(
            textField(answer, "error_description")
                .value_or(textField(answer, "error")
                              .value_or(QStringLiteral("Jira OAuth exchange failed")))
                .toStdString());

    const Json sites = co_await httpGetJson(settings_.atlassianApiBase +
                                                QStringLiteral("/oauth/token/accessible-resources"),
                                            accessToken);
    if (!sites.is_array() || sites.empty())
        throw std::runtime_error("No accessible Jira or Confluence sites found for this account");
    const Json &site = sites.front();
    const QString siteName =
        textField(site, "name").value_or(textField(site, "url").value_or(QStringLiteral("Jira")));

    TokenRecord record = TokenRecord::object();
    record["accessToken"] = accessToken->toStdString();
    if (auto refreshToken = textField(answer, "refresh_token"))
        record["refreshToken"] = refreshToken->toStdString();
    record["expiresAt"] = expiresAtFrom(answer).toStdString();
    if (auto cloudId = textField(site, "id"))
        record["cloudId"] = cloudId->toStdString();
    record["siteName"] = siteName.toStdString();
    co_await storeTokenRecord(record);
    co_return ConnectResult{id(), siteName};
}

QCoro::Task<void> JiraConnector::disconnect() {
    co_await deleteTokenRecord();
}

QCoro::Task<std::vector<RawMention>> JiraConnector::fetchMentions(SyncCursor) {
    // Reading the record still surfaces a broken keychain entry to the sync's log.
    co_await readTokenRecord();
    co_return std::vector<RawMention>{};
}

Mention JiraConnector::normalize(const RawMention &raw) const {
    const Json &payload = raw.payload;
    return newMention({
        .id = QStringLiteral("jira-") + textField(payload, "id").value_or(QString()),
        .author = textField(payload, "author").value_or(QString()),
        .contextTitle = textField(payload, "title").value_or(QString()),
        .text = textField(payload, "snippet").value_or(QString()),
        .url = textField(payload, "url").value_or(QString()),
        .createdAt = textField(payload, "createdAt").value_or(QString()),
    });
}

} // namespace tideloom::ui
