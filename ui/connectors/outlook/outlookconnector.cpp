#include "ui/connectors/outlook/outlookconnector.h"

#include "ui/bridge/errorlog.h"
#include "ui/connectors/jsonfields.h"
#include "ui/connectors/oauth/freshtoken.h"
#include "ui/connectors/oauth/oauthencoding.h"
#include "ui/connectors/oauth/signin.h"
#include "ui/connectors/relay.h"
#include "ui/store/rowmapping.h"

#include <stdexcept>

namespace tideloom::ui {

namespace {

const QString kMessagePrefix = QStringLiteral("outlook-");

// A token endpoint's reason for answering no access token.
std::runtime_error tokenFailure(const Json &answer, const char *fallback) {
    const QString text =
        textField(answer, "error_description")
            .value_or(textField(answer, "error").value_or(QString::fromUtf8(fallback)));
    return std::runtime_error(text.toStdString());
}

Json messagePayload(const Json &message) {
    Json payload = Json::object();
    payload["id"] = message.value("id", Json());
    payload["subject"] = nonEmptyTextField(message, "subject")
                             .value_or(QStringLiteral("(no subject)"))
                             .toStdString();

    std::optional<QString> sender;
    if (const Json *from = jsonField(message, "from")) {
        if (const Json *address = jsonField(*from, "emailAddress")) {
            sender = nonEmptyTextField(*address, "name");
            if (!sender)
                sender = nonEmptyTextField(*address, "address");
        }
    }
    payload["from"] = sender.value_or(QStringLiteral("Unknown sender")).toStdString();
    payload["preview"] = textField(message, "bodyPreview").value_or(QString()).toStdString();
    payload["webLink"] = textField(message, "webLink").value_or(QString()).toStdString();
    payload["receivedAt"] = message.value("receivedDateTime", Json());
    if (const Json *conversation = jsonField(message, "conversationId"))
        payload["threadId"] = *conversation;
    return payload;
}

} // namespace

QString accountNameFromIdToken(const std::optional<QString> &idToken) {
    if (!idToken || idToken->isEmpty())
        return QStringLiteral("Outlook");
    const Json claims = decodeJwtPayload(*idToken);
    return textField(claims, "preferred_username")
        .value_or(textField(claims, "name").value_or(QStringLiteral("Outlook")));
}

OutlookConnector::OutlookConnector(ServiceSettings settings) : settings_(std::move(settings)) {}

QString OutlookConnector::scope() const {
    const QString graph = settings_.msGraphBase;
    return QStringLiteral("openid profile offline_access %1/Mail.Read %1/Mail.Send %1/User.Read")
        .arg(graph);
}

QString OutlookConnector::tokenUrl() const {
    return settings_.msIdentityBase + QStringLiteral("/common/oauth2/v2.0/token");
}

QCoro::Task<std::optional<TokenRecord>> OutlookConnector::readTokenRecord() const {
    return ui::readTokenRecord(kService);
}

QCoro::Task<ConnectResult> OutlookConnector::connect() {
    const PkcePair pkce = createPkcePair();
    const QString state = createOAuthState();
    const QString authorizeUrl = settings_.msIdentityBase +
                                 QStringLiteral("/common/oauth2/v2.0/authorize?") +
                                 formEncode({{"client_id", settings_.msClientId},
                                             {"response_type", "code"},
                                             {"redirect_uri", kRedirectUri},
                                             {"response_mode", "query"},
                                             {"scope", scope()},
                                             {"state", state},
                                             {"code_challenge", pkce.codeChallenge},
                                             {"code_challenge_method", "S256"}});
    AuthorizationRequest signIn{kPort, authorizeUrl, state,
                                QStringLiteral("Microsoft did not return an authorization code")};
    const QString code = co_await awaitAuthorizationCode(std::move(signIn));

    const FormFields form{{"client_id", settings_.msClientId},
                          {"scope", scope()},
                          {"code", code},
                          {"redirect_uri", kRedirectUri},
                          {"grant_type", "authorization_code"},
                          {"code_verifier", pkce.codeVerifier}};
    const Json answer = co_await httpPostForm(tokenUrl(), std::nullopt, form);
    const auto accessToken = nonEmptyTextField(answer, "access_token");
    if (!accessToken)
        throw tokenFailure(answer, "Microsoft OAuth exchange failed");

    const QString accountEmail = accountNameFromIdToken(textField(answer, "id_token"));
    TokenRecord record = TokenRecord::object();
    record["accessToken"] = accessToken->toStdString();
    if (auto refreshToken = textField(answer, "refresh_token"))
        record["refreshToken"] = refreshToken->toStdString();
    record["expiresAt"] = expiresAtFrom(answer).toStdString();
    record["accountEmail"] = accountEmail.toStdString();
    co_await storeTokenRecord(kService, record);
    co_return ConnectResult{id(), accountEmail};
}

QCoro::Task<TokenRecord> OutlookConnector::refreshOutlookToken(QString refreshToken) const {
    const FormFields form{{"client_id", settings_.msClientId},
                          {"scope", scope()},
                          {"refresh_token", refreshToken},
                          {"grant_type", "refresh_token"}};
    const Json answer = co_await httpPostForm(tokenUrl(), std::nullopt, form);
    const auto accessToken = nonEmptyTextField(answer, "access_token");
    if (!accessToken)
        throw tokenFailure(answer, "Failed to refresh the Outlook connection");

    TokenRecord record = TokenRecord::object();
    record["accessToken"] = accessToken->toStdString();
    record["refreshToken"] =
        textField(answer, "refresh_token").value_or(refreshToken).toStdString();
    record["expiresAt"] = expiresAtFrom(answer).toStdString();
    record["accountEmail"] = accountNameFromIdToken(textField(answer, "id_token")).toStdString();
    co_await storeTokenRecord(kService, record);
    co_return record;
}

QCoro::Task<TokenRecord> OutlookConnector::ensureFreshToken(TokenRecord record) const {
    return ui::ensureFreshToken(std::move(record), [this](QString refreshToken) {
        return refreshOutlookToken(std::move(refreshToken));
    });
}

QCoro::Task<void> OutlookConnector::disconnect() {
    co_await deleteTokenRecord(kService);
}

QCoro::Task<std::vector<RawMention>> OutlookConnector::fetchMentions(SyncCursor) {
    const auto stored = co_await readTokenRecord();
    if (!stored)
        co_return std::vector<RawMention>{};
    const TokenRecord record = co_await ensureFreshToken(*stored);

    const QString url =
        settings_.msGraphBase + QStringLiteral("/v1.0/me/mailFolders/inbox/messages?") +
        formEncode(
            {{"$filter", "isRead eq false"},
             {"$orderby", "receivedDateTime desc"},
             {"$top", "20"},
             {"$select", "id,subject,from,bodyPreview,webLink,receivedDateTime,conversationId"}});
    const Json answer = co_await httpGetJson(url, textField(record, "accessToken"));
    if (answer.is_null())
        throw std::runtime_error("Microsoft Graph answered with an empty body");

    const Json *messages = jsonField(answer, "value");
    if (!messages || !messages->is_array()) {
        const Json *error = jsonField(answer, "error");
        logError(QStringLiteral("Microsoft Graph mail fetch failed:"),
                 (error ? textField(*error, "message") : std::nullopt)
                     .value_or(QStringLiteral("unknown error")));
        co_return std::vector<RawMention>{};
    }

    std::vector<RawMention> items;
    items.reserve(messages->size());
    for (const Json &message : *messages)
        items.push_back(RawMention{id(), messagePayload(message)});
    co_return items;
}

Mention OutlookConnector::normalize(const RawMention &raw) const {
    const Json &payload = raw.payload;
    const QString preview = textField(payload, "preview").value_or(QString());
    Mention mention;
    mention.id = kMessagePrefix + textField(payload, "id").value_or(QString());
    mention.connectorId = id();
    mention.source = id();
    mention.author = textField(payload, "from").value_or(QString());
    mention.contextTitle = textField(payload, "subject").value_or(QString());
    mention.snippet = preview;
    mention.fullContext = preview;
    mention.url = textField(payload, "webLink").value_or(QString());
    mention.threadId = textField(payload, "threadId");
    mention.urgencyBucket = UrgencyBucket::Today;
    mention.status = MentionStatus::New;
    // Graph's own text, unchanged; a message without one makes a row the store refuses.
    mention.createdAt = textField(payload, "receivedAt").value_or(QString());
    mention.updatedAt = nowTimestamp();
    return mention;
}

QCoro::Task<void> OutlookConnector::sendReply(Mention mention, QString text) {
    const auto stored = co_await readTokenRecord();
    if (!stored)
        throw std::runtime_error("Outlook is not connected");
    const TokenRecord record = co_await ensureFreshToken(*stored);

    const QString messageId =
        mention.id.startsWith(kMessagePrefix) ? mention.id.mid(kMessagePrefix.size()) : mention.id;
    const QString url = settings_.msGraphBase + QStringLiteral("/v1.0/me/messages/") +
                        encodeUriComponent(messageId) + QStringLiteral("/reply");
    Json body = Json::object();
    body["comment"] = text.toStdString();
    const Json answer =
        co_await httpPostJson(url, textField(record, "accessToken"), std::move(body));
    if (const Json *error = jsonField(answer, "error"))
        throw std::runtime_error(textField(*error, "message")
                                     .value_or(QStringLiteral("Failed to send Outlook reply"))
                                     .toStdString());
}

} // namespace tideloom::ui
