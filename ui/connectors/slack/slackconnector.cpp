#include "ui/connectors/slack/slackconnector.h"

#include "ui/bridge/clock.h"
#include "ui/bridge/errorlog.h"
#include "ui/connectors/jsonfields.h"
#include "ui/connectors/oauth/oauthencoding.h"
#include "ui/connectors/oauth/signin.h"
#include "ui/connectors/ratelimit.h"
#include "ui/connectors/relay.h"
#include "ui/connectors/slack/slacktext.h"
#include "ui/connectors/syncfailure.h"
#include "ui/connectors/timedpost.h"
#include "ui/connectors/whenall.h"
#include "ui/store/rowmapping.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <memory>
#include <stdexcept>

namespace tideloom::ui {

namespace {

QString describe(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

// Qt's text for a failed request may name the address with its user name and password.
std::string exchangeFailure(const QNetworkReply &reply) {
    static const QRegularExpression userinfo(QStringLiteral("(://)[^/?#@\\s]*@"));
    return reply.errorString().replace(userinfo, QStringLiteral("\\1")).toStdString();
}

// The channel a match was posted in: its own record, else its permalink.
std::optional<QString> matchChannelId(const Json &match) {
    if (const Json *channel = jsonField(match, "channel")) {
        if (auto channelId = nonEmptyTextField(*channel, "id"))
            return channelId;
    }
    if (auto permalink = textField(match, "permalink")) {
        if (auto ref = parseSlackPermalink(*permalink))
            return ref->channel;
    }
    return std::nullopt;
}

// The payload of one search match.
Json matchPayload(const Json &match, const SlackNames &names) {
    Json payload = Json::object();
    payload["ts"] = match.value("ts", Json());

    const Json *channel = jsonField(match, "channel");
    QString channelName = QStringLiteral("Slack");
    if (channel) {
        if (auto name = nonEmptyTextField(*channel, "name"))
            channelName = QLatin1Char('#') + *name;
        else if (auto channelId = textField(*channel, "id"))
            channelName = *channelId;
    }
    payload["channelName"] = channelName.toStdString();
    if (const auto channelId = matchChannelId(match))
        payload["channelId"] = channelId->toStdString();

    const QString userName =
        textField(match, "username")
            .value_or(textField(match, "user").value_or(QStringLiteral("Slack user")));
    payload["userName"] = userName.toStdString();

    const QString text = QString::fromStdString(match.at("text").get<std::string>());
    payload["text"] = decodeSlackText(text, names).toStdString();
    payload["permalink"] = match.value("permalink", Json());

    // Search often leaves thread_ts out of a reply; its permalink still names the thread.
    std::optional<QString> threadTs = textField(match, "thread_ts");
    if (!threadTs) {
        if (const auto permalink = textField(match, "permalink")) {
            if (const auto ref = parseSlackPermalink(*permalink))
                threadTs = ref->threadTs;
        }
    }
    if (threadTs)
        payload["threadTs"] = threadTs->toStdString();
    return payload;
}

// A search Slack refused: the stored token is no good any more, or the service answered an
// error of its own (its code is the text).
[[noreturn]] void throwRefusedSearch(const Json &answer) {
    static const QStringList signInCodes{
        QStringLiteral("invalid_auth"), QStringLiteral("token_revoked"),
        QStringLiteral("token_expired"), QStringLiteral("account_inactive"),
        QStringLiteral("not_authed")};
    const auto code = nonEmptyTextField(answer, "error");
    if (code && signInCodes.contains(*code))
        throw SignInRefusedError(*code);
    throw ServiceError(code.value_or(QStringLiteral("Slack search answered no messages")));
}

// Slack asks a caller to wait with HTTP 429, or with an ok:false answer whose error is
// "ratelimited"; either way Retry-After says for how long.
void throwIfRateLimited(const RelayAnswer &answer) {
    const bool refused = !isTrue(answer.body, "ok") &&
                         textField(answer.body, "error") == QStringLiteral("ratelimited");
    if (answer.status == 429 || refused)
        throw RateLimitedError(QStringLiteral("Slack"),
                               retryAfterSeconds(answer.retryAfter, clock().nowUtc()));
}

// Where a search answer says how many pages it has: "paging" or the newer "pagination".
int pageCount(const Json &messages) {
    auto number = [](const Json *object, const char *key) -> std::optional<int> {
        const Json *value = object ? jsonField(*object, key) : nullptr;
        if (!value || !value->is_number_integer())
            return std::nullopt;
        return value->get<int>();
    };
    if (auto pages = number(jsonField(messages, "paging"), "pages"))
        return *pages;
    if (auto pages = number(jsonField(messages, "pagination"), "page_count"))
        return *pages;
    return 1;
}

} // namespace

SlackConnector::SlackConnector(ServiceSettings settings)
    : Connector({.id = QStringLiteral("slack"),
                 .name = QStringLiteral("Slack"),
                 .icon = QStringLiteral("slack.svg"),
                 .capabilities = {.canReply = true, .supportsThreads = true},
                 .loopbackPort = 17652,
                 .redirectUri = QStringLiteral("http://127.0.0.1:17652/callback"),
                 .keychainService = QStringLiteral("tideloom-slack")}),
      settings_(std::move(settings)) {}

QString SlackConnector::api(const QString &method) const {
    return settings_.slackBase + QStringLiteral("/api/") + method;
}

QCoro::Task<ConnectResult> SlackConnector::connect() {
    const PkcePair pkce = createPkcePair();
    const QString state = createOAuthState();
    const QString authorizeUrl = settings_.slackBase + QStringLiteral("/oauth/v2/authorize?") +
                                 formEncode({{"client_id", settings_.slackClientId},
                                             {"user_scope", kUserScopes},
                                             {"redirect_uri", description().redirectUri},
                                             {"code_challenge", pkce.codeChallenge},
                                             {"code_challenge_method", "S256"},
                                             {"state", state}});
    AuthorizationRequest signIn{description().loopbackPort, authorizeUrl, state,
                                QStringLiteral("Slack did not return an authorization code")};
    const QString code = co_await awaitAuthorizationCode(std::move(signIn));

    const Json answer = co_await exchangeCode(code, pkce.codeVerifier);
    const Json *authedUser = jsonField(answer, "authed_user");
    const auto accessToken =
        authedUser ? nonEmptyTextField(*authedUser, "access_token") : std::nullopt;
    if (!isTrue(answer, "ok") || !accessToken)
        throw std::runtime_error(textField(answer, "error")
                                     .value_or(QStringLiteral("Slack OAuth exchange failed"))
                                     .toStdString());

    const auto userId = textField(*authedUser, "id");
    const Json *team = jsonField(answer, "team");
    const auto teamId = team ? textField(*team, "id") : std::nullopt;

    TokenRecord record = TokenRecord::object();
    record["accessToken"] = accessToken->toStdString();
    if (userId)
        record["userId"] = userId->toStdString();
    if (teamId)
        record["teamId"] = teamId->toStdString();
    co_await storeTokenRecord(record);

    const auto teamName = team ? textField(*team, "name") : std::nullopt;
    co_return ConnectResult{id(), teamName.value_or(userId.value_or(QStringLiteral("Slack")))};
}

// Slack's token exchange is the one request the UI layer sends itself rather than through the
// host's relay.
QCoro::Task<Json> SlackConnector::exchangeCode(QString code, QString codeVerifier) const {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(api(QStringLiteral("oauth.v2.access")))};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formEncode({{"client_id", settings_.slackClientId},
                                        {"redirect_uri", description().redirectUri},
                                        {"code", code},
                                        {"code_verifier", codeVerifier}})
                                .toUtf8();
    const std::unique_ptr<QNetworkReply> reply =
        co_await postWithTimeouts(&manager, request, body, settings_.networkTimeouts);

    const QByteArray answer = reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    if (failed && answer.trimmed().isEmpty())
        throw std::runtime_error(exchangeFailure(*reply));
    // Not the JSON reader's message on failure: it quotes the answer, which may hold a token.
    Json parsed = Json::parse(answer.constBegin(), answer.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        throw std::runtime_error(failed ? exchangeFailure(*reply) : "Slack OAuth exchange failed");
    co_return parsed;
}

QCoro::Task<void> SlackConnector::disconnect() {
    nameCache_.clear(); // the next account may be another workspace's
    co_await deleteTokenRecord();
}

QCoro::Task<std::vector<RawMention>> SlackConnector::fetchMentions(SyncCursor) {
    const auto record = co_await readTokenRecord();
    if (!record)
        co_return std::vector<RawMention>{};
    const auto accessToken = textField(*record, "accessToken");
    const QString userId = textField(*record, "userId").value_or(QString());

    // Offset pages shift while new messages arrive, so a match can come twice; it is one id, so
    // the later copy only writes the same row again.
    std::vector<Json> matches;
    for (int page = 1; page <= kSearchPageLimit; ++page) {
        const QString url = api(QStringLiteral("search.messages")) + QLatin1Char('?') +
                            formEncode({{"query", QStringLiteral("<@%1>").arg(userId)},
                                        {"sort", "timestamp"},
                                        {"count", QString::number(kSearchPageSize)},
                                        {"page", QString::number(page)}});
        const RelayAnswer reply = co_await httpGetJsonAnswer(url, accessToken);
        throwIfRateLimited(reply);
        const Json &answer = reply.body;
        if (!isTrue(answer, "ok") || !jsonField(answer, "messages")) {
            if (page == 1)
                throwRefusedSearch(answer);
            logError(QStringLiteral("Slack search.messages failed:"),
                     textField(answer, "error").value_or(QStringLiteral("unknown error")));
            break; // the pages already read still count
        }
        const Json &messages = answer["messages"];
        const Json *pageMatches = jsonField(messages, "matches");
        if (!pageMatches || !pageMatches->is_array())
            throw std::runtime_error("Slack search answered no list of matches");
        for (const Json &match : *pageMatches) {
            if (!textField(match, "text"))
                throw std::runtime_error("Slack search answered a match without text");
            matches.push_back(match);
        }
        if (pageMatches->empty() || page >= pageCount(messages))
            break;
    }

    SlackNames names;
    QStringList ids;
    for (const Json &match : matches) {
        for (const QString &userRef : slackUserIdsIn(*textField(match, "text"))) {
            if (!ids.contains(userRef))
                ids.append(userRef);
        }
        if (const Json *channel = jsonField(match, "channel")) {
            const auto channelId = textField(*channel, "id");
            const auto channelName = nonEmptyTextField(*channel, "name");
            if (channelId && channelName)
                names.channels.insert(*channelId, *channelName);
        }
    }
    names.users = co_await resolveSlackUserNames(ids, *record);

    std::vector<RawMention> items;
    items.reserve(matches.size());
    QSet<QString> threads;
    for (const Json &match : matches) {
        Json payload = matchPayload(match, names);
        if (payload.contains("threadTs") && payload.contains("channelId"))
            threads.insert(QString::fromStdString(payload["channelId"].get<std::string>()) +
                           QLatin1Char('/') +
                           QString::fromStdString(payload["threadTs"].get<std::string>()));
        items.push_back(RawMention{id(), std::move(payload)});
    }
    // A thread's first message carries no thread of its own in search; when its replies are
    // here too, it joins their thread.
    for (RawMention &item : items) {
        Json &payload = item.payload;
        const auto channelId = textField(payload, "channelId");
        const auto ts = textField(payload, "ts");
        if (!payload.contains("threadTs") && channelId && ts &&
            threads.contains(*channelId + QLatin1Char('/') + *ts))
            payload["threadTs"] = ts->toStdString();
    }
    co_return items;
}

QCoro::Task<QHash<QString, QString>>
SlackConnector::resolveSlackUserNames(QStringList ids, TokenRecord record) const {
    const QString ownId = textField(record, "userId").value_or(QString());
    const QString accessToken = textField(record, "accessToken").value_or(QString());
    const QDateTime now = clock().nowUtc();

    QHash<QString, QString> names;
    QStringList missing;
    for (const QString &userRef : ids) {
        if (userRef == ownId) {
            names.insert(userRef, QStringLiteral("you"));
            continue;
        }
        const auto cached = nameCache_.constFind(userRef);
        if (cached != nameCache_.cend() && cached->resolvedAt <= now &&
            cached->resolvedAt.secsTo(now) < kNameCacheLifetime.count())
            names.insert(userRef, cached->name);
        else
            missing.append(userRef);
    }

    std::vector<QCoro::Task<std::optional<QString>>> lookups;
    lookups.reserve(missing.size());
    for (const QString &userRef : missing)
        lookups.push_back(lookUpUserName(userRef, accessToken));
    const auto found = co_await whenAll(std::move(lookups));

    for (qsizetype i = 0; i < missing.size(); ++i) {
        if (const auto &name = found.at(static_cast<size_t>(i))) {
            names.insert(missing.at(i), *name);
            nameCache_.insert(missing.at(i), CachedName{*name, now});
        }
    }
    co_return names;
}

QCoro::Task<std::optional<QString>> SlackConnector::lookUpUserName(QString userRef,
                                                                   QString accessToken) const {
    Json answer;
    try {
        answer =
            co_await httpGetJson(api(QStringLiteral("users.info?user=")) + userRef, accessToken);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Failed to resolve Slack user %1:").arg(userRef), describe(e));
        co_return std::nullopt;
    }
    const Json *user = jsonField(answer, "user");
    if (!isTrue(answer, "ok") || !user)
        co_return std::nullopt;
    const Json *profile = jsonField(*user, "profile");
    if (auto displayName = profile ? nonEmptyTextField(*profile, "display_name") : std::nullopt)
        co_return displayName;
    if (auto realName = nonEmptyTextField(*user, "real_name"))
        co_return realName;
    if (auto name = nonEmptyTextField(*user, "name"))
        co_return name;
    co_return userRef;
}

Mention SlackConnector::normalize(const RawMention &raw) const {
    const Json &payload = raw.payload;
    const auto ts = textField(payload, "ts");
    const auto createdAt = ts ? slackTimestampText(*ts) : std::nullopt;
    if (!createdAt)
        throw std::runtime_error("Invalid time value");

    // A match that names no channel anywhere can only be keyed by its timestamp, as before.
    const auto channelId = textField(payload, "channelId");
    std::optional<QString> threadId;
    if (const auto threadTs = textField(payload, "threadTs"))
        threadId = channelId ? slackMessageKey(*channelId, *threadTs) : *threadTs;
    return newMention({
        .id = channelId ? slackMessageKey(*channelId, *ts) : QStringLiteral("slack-") + *ts,
        .author = textField(payload, "userName").value_or(QString()),
        .contextTitle = textField(payload, "channelName").value_or(QString()),
        .text = textField(payload, "text").value_or(QString()),
        .url = textField(payload, "permalink").value_or(QString()),
        .threadId = std::move(threadId),
        .createdAt = *createdAt,
    });
}

QCoro::Task<void> SlackConnector::sendReply(Mention mention, QString text) {
    const auto record = co_await readTokenRecord();
    if (!record)
        throw std::runtime_error("Slack is not connected");
    const auto target = parseSlackPermalink(mention.url);
    if (!target)
        throw std::runtime_error("Could not tell which Slack channel to reply in");

    Json body = Json::object();
    body["channel"] = target->channel.toStdString();
    body["text"] = escapeSlackText(text).toStdString();
    const QString threadTs = mention.threadId ? slackTimestampOfKey(*mention.threadId)
                                              : target->threadTs.value_or(target->ts);
    body["thread_ts"] = threadTs.toStdString();
    const RelayAnswer reply =
        co_await httpPostJsonAnswer(api(QStringLiteral("chat.postMessage")),
                                    textField(*record, "accessToken"), std::move(body));
    throwIfRateLimited(reply);
    const Json &answer = reply.body;
    if (!isTrue(answer, "ok"))
        throw std::runtime_error(textField(answer, "error")
                                     .value_or(QStringLiteral("Failed to send Slack reply"))
                                     .toStdString());
}

} // namespace tideloom::ui
