#include "ui/connectors/outlook/outlookconnector.h"

#include "ui/bridge/clock.h"
#include "ui/bridge/errorlog.h"
#include "ui/connectors/jsonfields.h"
#include "ui/connectors/oauth/freshtoken.h"
#include "ui/connectors/oauth/oauthencoding.h"
#include "ui/connectors/oauth/signin.h"
#include "ui/connectors/ratelimit.h"
#include "ui/connectors/relay.h"
#include "ui/connectors/syncfailure.h"
#include "ui/store/rowmapping.h"

#include <stdexcept>

namespace tideloom::ui {

namespace {

const QString kMessagePrefix = QStringLiteral("outlook-");

// Graph refuses a mail query whose sort property does not lead its filter, so the received
// time is filtered on first with a bound that holds every message.
const QString kUnreadFilter =
    QStringLiteral("receivedDateTime ge 1900-01-01T00:00:00Z and isRead eq false");

// A refresh or fetch that learned the source was disconnected while it waited.
class NotConnectedError : public std::runtime_error {
  public:
    NotConnectedError() : std::runtime_error("Outlook is not connected") {}
};

// Graph's error object says what went wrong in `message`, or only in `code` when that is empty.
std::optional<QString> graphErrorText(const Json &answer) {
    const Json *error = jsonField(answer, "error");
    if (!error)
        return std::nullopt;
    if (auto message = nonEmptyTextField(*error, "message"))
        return message;
    return nonEmptyTextField(*error, "code");
}

// A token endpoint's reason for answering no access token.
std::runtime_error tokenFailure(const Json &answer, const char *fallback) {
    const QString text =
        textField(answer, "error_description")
            .value_or(textField(answer, "error").value_or(QString::fromUtf8(fallback)));
    return std::runtime_error(text.toStdString());
}

// Graph refused the first page: a token it no longer takes needs a new sign-in; any other
// error is the service's, in its own words.
[[noreturn]] void throwRefusedListing(int status, const Json &answer) {
    const Json *error = jsonField(answer, "error");
    const auto code = error ? nonEmptyTextField(*error, "code") : std::nullopt;
    const QString text = graphErrorText(answer).value_or(QStringLiteral("unknown error"));
    if (status == 401 || code == QStringLiteral("InvalidAuthenticationToken"))
        throw SignInRefusedError(text);
    throw ServiceError(text);
}

// A refresh the identity platform answered with invalid_grant: the refresh token was revoked
// or has expired, and only a new sign-in helps.
std::runtime_error refreshFailure(const Json &answer) {
    const std::runtime_error failure =
        tokenFailure(answer, "Failed to refresh the Outlook connection");
    if (textField(answer, "error") == QStringLiteral("invalid_grant"))
        throw SignInRefusedError(QString::fromUtf8(failure.what()));
    return failure;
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

OutlookConnector::OutlookConnector(ServiceSettings settings)
    : Connector({.id = QStringLiteral("outlook"),
                 .name = QStringLiteral("Outlook"),
                 .icon = QStringLiteral("outlook.svg"),
                 .capabilities = {.canReply = true, .supportsThreads = true},
                 .loopbackPort = 17653,
                 .redirectUri = QStringLiteral("http://localhost:17653/callback"),
                 .keychainService = QStringLiteral("tideloom-outlook")}),
      settings_(std::move(settings)) {}

QString OutlookConnector::scope() const {
    const QString graph = settings_.msGraphBase;
    return QStringLiteral("openid profile offline_access %1/Mail.Read %1/Mail.Send %1/User.Read")
        .arg(graph);
}

QString OutlookConnector::tokenUrl() const {
    return settings_.msIdentityBase + QStringLiteral("/common/oauth2/v2.0/token");
}

QCoro::Task<ConnectResult> OutlookConnector::connect() {
    const PkcePair pkce = createPkcePair();
    const QString state = createOAuthState();
    const QString authorizeUrl = settings_.msIdentityBase +
                                 QStringLiteral("/common/oauth2/v2.0/authorize?") +
                                 formEncode({{"client_id", settings_.msClientId},
                                             {"response_type", "code"},
                                             {"redirect_uri", description().redirectUri},
                                             {"response_mode", "query"},
                                             {"scope", scope()},
                                             {"state", state},
                                             {"code_challenge", pkce.codeChallenge},
                                             {"code_challenge_method", "S256"}});
    AuthorizationRequest signIn{description().loopbackPort, authorizeUrl, state,
                                QStringLiteral("Microsoft did not return an authorization code")};
    const QString code = co_await awaitAuthorizationCode(std::move(signIn));

    const FormFields form{{"client_id", settings_.msClientId},
                          {"scope", scope()},
                          {"code", code},
                          {"redirect_uri", description().redirectUri},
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
    co_await storeTokenRecord(record);
    co_return ConnectResult{id(), accountEmail};
}

QCoro::Task<TokenRecord> OutlookConnector::refreshOutlookToken(QString refreshToken) const {
    return refreshUnlessDisconnected(std::move(refreshToken), tokenRecordRemovals());
}

QCoro::Task<TokenRecord> OutlookConnector::refreshUnlessDisconnected(QString refreshToken,
                                                                     quint64 removals) const {
    const FormFields form{{"client_id", settings_.msClientId},
                          {"scope", scope()},
                          {"refresh_token", refreshToken},
                          {"grant_type", "refresh_token"}};
    const Json answer = co_await httpPostForm(tokenUrl(), std::nullopt, form);
    const auto accessToken = nonEmptyTextField(answer, "access_token");
    if (!accessToken)
        throw refreshFailure(answer);

    TokenRecord record = TokenRecord::object();
    record["accessToken"] = accessToken->toStdString();
    record["refreshToken"] =
        textField(answer, "refresh_token").value_or(refreshToken).toStdString();
    record["expiresAt"] = expiresAtFrom(answer).toStdString();
    record["accountEmail"] = accountNameFromIdToken(textField(answer, "id_token")).toStdString();
    // Checked and stored in one turn of the event loop: a disconnect asked for after this
    // check reaches the keychain after this write and removes it.
    if (tokenRecordRemovals() != removals)
        throw NotConnectedError();
    co_await storeTokenRecord(record);
    co_return record;
}

QCoro::Task<TokenRecord> OutlookConnector::ensureFreshToken(TokenRecord record) const {
    return freshToken(std::move(record), tokenRecordRemovals());
}

QCoro::Task<TokenRecord> OutlookConnector::freshToken(TokenRecord record, quint64 removals) const {
    return ui::ensureFreshToken(std::move(record), [this, removals](QString refreshToken) {
        return refreshUnlessDisconnected(std::move(refreshToken), removals);
    });
}

bool OutlookConnector::isGraphAddress(const QString &url) const {
    return url.startsWith(settings_.msGraphBase + QLatin1Char('/'));
}

QCoro::Task<void> OutlookConnector::disconnect() {
    co_await deleteTokenRecord();
}

QCoro::Task<std::vector<RawMention>> OutlookConnector::fetchMentions(SyncCursor cursor) {
    Listing listing = co_await fetchListing(std::move(cursor));
    co_return std::move(listing.items);
}

QCoro::Task<Listing> OutlookConnector::fetchListing(SyncCursor) {
    // Taken before the record is read, so that a disconnect during any later wait shows.
    const quint64 removals = tokenRecordRemovals();
    const auto stored = co_await readTokenRecord();
    if (!stored)
        co_return Listing{};
    TokenRecord record;
    try {
        record = co_await freshToken(*stored, removals);
    } catch (const NotConnectedError &) {
        record = nullptr;
    }
    if (record.is_null())
        co_return Listing{};
    const auto accessToken = textField(record, "accessToken");

    Listing listing;
    QString url =
        settings_.msGraphBase + QStringLiteral("/v1.0/me/mailFolders/inbox/messages?") +
        formEncode(
            {{"$filter", kUnreadFilter},
             {"$orderby", "receivedDateTime desc"},
             {"$top", "20"},
             {"$select", "id,subject,from,bodyPreview,webLink,receivedDateTime,conversationId"}});
    for (int page = 0; page < kMaxPages; ++page) {
        const RelayAnswer reply = co_await httpGetJsonAnswer(url, accessToken);
        if (reply.status == 429)
            throw RateLimitedError(name(), retryAfterSeconds(reply.retryAfter, clock().nowUtc()));
        const Json &answer = reply.body;
        if (answer.is_null())
            throw std::runtime_error("Microsoft Graph answered with an empty body");

        const Json *messages = jsonField(answer, "value");
        if (!messages || !messages->is_array()) {
            if (page == 0)
                throwRefusedListing(reply.status, answer);
            logError(QStringLiteral("Microsoft Graph mail fetch failed:"),
                     graphErrorText(answer).value_or(QStringLiteral("unknown error")));
            break;
        }
        for (const Json &message : *messages)
            listing.items.push_back(RawMention{id(), messagePayload(message)});

        // The link is followed as given: it carries the query and Graph's own page mark.
        const auto next = nonEmptyTextField(answer, "@odata.nextLink");
        if (!next) {
            listing.complete = true;
            break;
        }
        if (!isGraphAddress(*next))
            break;
        url = *next;
    }
    if (tokenRecordRemovals() != removals)
        co_return Listing{};
    co_return listing;
}

Mention OutlookConnector::normalize(const RawMention &raw) const {
    const Json &payload = raw.payload;
    return newMention({
        .id = kMessagePrefix + textField(payload, "id").value_or(QString()),
        .author = textField(payload, "from").value_or(QString()),
        .contextTitle = textField(payload, "subject").value_or(QString()),
        .text = textField(payload, "preview").value_or(QString()),
        .url = textField(payload, "webLink").value_or(QString()),
        .threadId = textField(payload, "threadId"),
        // Graph's own text, unchanged; a message without one makes a row the store refuses.
        .createdAt = textField(payload, "receivedAt").value_or(QString()),
    });
}

QCoro::Task<void> OutlookConnector::sendReply(Mention mention, QString text) {
    const quint64 removals = tokenRecordRemovals();
    const auto stored = co_await readTokenRecord();
    if (!stored)
        throw NotConnectedError();
    const TokenRecord record = co_await freshToken(*stored, removals);

    const QString messageId =
        mention.id.startsWith(kMessagePrefix) ? mention.id.mid(kMessagePrefix.size()) : mention.id;
    const QString url = settings_.msGraphBase + QStringLiteral("/v1.0/me/messages/") +
                        encodeUriComponent(messageId) + QStringLiteral("/reply");
    Json body = Json::object();
    body["comment"] = text.toStdString();
    const Json answer =
        co_await httpPostJson(url, textField(record, "accessToken"), std::move(body));
    if (jsonField(answer, "error"))
        throw std::runtime_error(graphErrorText(answer)
                                     .value_or(QStringLiteral("Failed to send Outlook reply"))
                                     .toStdString());
}

} // namespace tideloom::ui
