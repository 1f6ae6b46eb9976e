#include "tests/fakes/fakemicrosoft.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <httplib.h>

namespace tideloom::fakes {

namespace {
std::string base64Url(const std::string &bytes) {
    return QByteArray::fromStdString(bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

Json tokenError(const std::string &error, const std::string &description) {
    return Json{{"error", error},
                {"error_description", description},
                {"error_codes", {70000}},
                {"timestamp", "2024-04-05 10:00:00Z"},
                {"trace_id", "00000000-0000-0000-0000-000000000000"}};
}

Json graphError(const std::string &code, const std::string &message) {
    return Json{{"error", {{"code", code}, {"message", message}}}};
}

// The property a $filter clause or $orderby item names: its first word, or the first argument
// of a function such as startswith(subject,'x').
QString propertyOf(QString clause) {
    clause = clause.trimmed();
    while (clause.startsWith(QLatin1Char('(')))
        clause = clause.mid(1).trimmed();
    if (clause.startsWith(QLatin1String("not "), Qt::CaseInsensitive))
        clause = clause.mid(4).trimmed();
    const qsizetype open = clause.indexOf(QLatin1Char('('));
    const qsizetype space = clause.indexOf(QLatin1Char(' '));
    if (open >= 0 && (space < 0 || open < space)) {
        const qsizetype comma = clause.indexOf(QLatin1Char(','), open);
        return clause.mid(open + 1, comma < 0 ? -1 : comma - open - 1).trimmed().toLower();
    }
    return clause.left(space).toLower();
}

// Graph's rule for mail: every $orderby property appears in $filter, in the same order, before
// any property that is not sorted on.
bool isEfficient(const std::string &filter, const std::string &orderby) {
    if (filter.empty() || orderby.empty())
        return true;
    QStringList filtered;
    static const QRegularExpression joiner(QStringLiteral("\\s+(?:and|or)\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString &clause : QString::fromStdString(filter).split(joiner)) {
        const QString property = propertyOf(clause);
        if (!filtered.contains(property))
            filtered.append(property);
    }
    const QStringList sorted = QString::fromStdString(orderby).split(QLatin1Char(','));
    if (sorted.size() > filtered.size())
        return false;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (propertyOf(sorted.at(i)) != filtered.at(i))
            return false;
    }
    return true;
}

std::string pageToken(std::size_t offset) {
    return base64Url("fake-page:" + std::to_string(offset));
}

std::optional<std::size_t> offsetOfToken(const std::string &token) {
    const std::string text =
        QByteArray::fromBase64(QByteArray::fromStdString(token), QByteArray::Base64UrlEncoding)
            .toStdString();
    const std::string prefix = "fake-page:";
    if (text.rfind(prefix, 0) != 0)
        return std::nullopt;
    try {
        return std::stoul(text.substr(prefix.size()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The request's query without its page mark, still encoded as sent.
std::string queryWithoutPageMark(const std::string &rawQuery) {
    std::string kept;
    for (const QString &pair : QString::fromStdString(rawQuery).split(QLatin1Char('&'))) {
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(
                                                  pair.section(QLatin1Char('='), 0, 0).toUtf8()))
                                .toLower();
        if (pair.isEmpty() || key == QLatin1String("$skip") || key == QLatin1String("$skiptoken"))
            continue;
        if (!kept.empty())
            kept += '&';
        kept += pair.toStdString();
    }
    return kept;
}
} // namespace

FakeMicrosoft::FakeMicrosoft() {
    onPost(kToken, [this](const RecordedRequest &request, httplib::Response &response) {
        std::lock_guard lock(mutex());
        auto field = [&](const char *key) {
            auto it = request.form.find(key);
            return it == request.form.end() ? std::string() : it->second;
        };
        if (field("client_id").empty())
            return answerJson(response,
                              tokenError("invalid_request", "AADSTS900144: The request body must "
                                                            "contain the following parameter: "
                                                            "'client_id'."),
                              400);
        const std::string grant = field("grant_type");
        if (grant == "authorization_code") {
            if (field("code").empty() || field("code_verifier").empty())
                return answerJson(response,
                                  tokenError("invalid_grant", "AADSTS50148: The code_verifier "
                                                              "does not match the code_challenge."),
                                  400);
            return answerJson(response, tokenAnswer());
        }
        if (grant == "refresh_token") {
            const std::string refresh = field("refresh_token");
            if (refreshTokens_.count(refresh) == 0)
                return answerJson(response,
                                  tokenError("invalid_grant", "AADSTS70000: The provided value "
                                                              "for 'refresh_token' is not valid."),
                                  400);
            return answerJson(response, tokenAnswer());
        }
        answerJson(response,
                   tokenError("unsupported_grant_type", "AADSTS70003: The app requested an "
                                                        "unsupported grant type."),
                   400);
    });

    onGet(kInbox, [this](const RecordedRequest &request, httplib::Response &response) {
        std::lock_guard lock(mutex());
        if (!authorized(request))
            return answerJson(response,
                              graphError("InvalidAuthenticationToken",
                                         "Access token has expired or is not yet valid."),
                              401);
        answerInbox(request, response);
    });

    onPost(R"(/v1\.0/me/messages/(.+)/reply)", [this](const RecordedRequest &request,
                                                      httplib::Response &response) {
        std::lock_guard lock(mutex());
        if (!authorized(request))
            return answerJson(response,
                              graphError("InvalidAuthenticationToken",
                                         "Access token has expired or is not yet valid."),
                              401);
        if (!request.json.is_object() || !request.json.contains("comment"))
            return answerJson(
                response,
                graphError("ErrorInvalidRequest", "The request body is missing 'comment'."), 400);
        response.status = 202; // Accepted, no body
    });

    start();
}

void FakeMicrosoft::answerInbox(const RecordedRequest &request, httplib::Response &response) {
    if (!isEfficient(request.param("$filter"), request.param("$orderby")))
        return answerJson(response,
                          graphError("InefficientFilter",
                                     "The restriction or sort order is too complex for this "
                                     "operation."),
                          400);
    if (throttle_ && pagesServed_ >= throttle_->afterPages) {
        if (throttle_->retryAfter)
            response.set_header("Retry-After", *throttle_->retryAfter);
        return answerJson(
            response,
            graphError("ApplicationThrottled", "Application is over its MailboxConcurrency limit."),
            429);
    }
    ++pagesServed_;
    if (inboxAnswer_)
        return answerJson(response, *inboxAnswer_);

    std::size_t pageSize = 10;
    std::size_t offset = 0;
    try {
        if (request.query.count("$top"))
            pageSize = std::stoul(request.param("$top"));
        if (request.query.count("$skip"))
            offset = std::stoul(request.param("$skip"));
    } catch (const std::exception &) {
        return answerJson(response, graphError("BadRequest", "Invalid value for a query option."),
                          400);
    }
    if (request.query.count("$skiptoken")) {
        const auto tokenOffset = offsetOfToken(request.param("$skiptoken"));
        if (!tokenOffset)
            return answerJson(response, graphError("BadRequest", "Invalid $skiptoken."), 400);
        offset = *tokenOffset;
    }
    if (pageSize == 0 || pageSize > 1000)
        return answerJson(response,
                          graphError("ErrorInvalidArgument", "The value of $top is invalid."), 400);

    Json page = Json::array();
    for (std::size_t i = offset; i < messages_.size() && i < offset + pageSize; ++i)
        page.push_back(messages_[i]);
    Json answer{{"@odata.context", "https://graph.test/v1.0/$metadata#users('me')/"
                                   "mailFolders('inbox')/messages"},
                {"value", std::move(page)}};
    const std::size_t next = offset + pageSize;
    if (next < messages_.size()) {
        std::string link = base() + kInbox + "?" + queryWithoutPageMark(request.rawQuery());
        link += pageMark_ == PageMark::Skip ? "&%24skip=" + std::to_string(next)
                                            : "&%24skiptoken=" + pageToken(next);
        answer["@odata.nextLink"] = link;
    }
    answerJson(response, answer);
}

Json FakeMicrosoft::tokenAnswer() {
    const std::string access = "ms-access-" + std::to_string(++issued_);
    accessTokens_.insert(access);
    issuedAccess_.push_back(access);
    noteSecret(access);
    Json answer{{"token_type", "Bearer"},
                {"scope", "openid profile offline_access Mail.Read Mail.Send User.Read"},
                {"ext_expires_in", 3599},
                {"access_token", access}};
    if (expiresIn_)
        answer["expires_in"] = *expiresIn_;
    if (issueRefreshTokens_) {
        const std::string refresh = "ms-refresh-" + std::to_string(issued_);
        refreshTokens_.insert(refresh);
        noteSecret(refresh);
        answer["refresh_token"] = refresh;
    }
    if (idTokenClaims_) {
        answer["id_token"] = idToken(*idTokenClaims_);
        noteSecret(answer["id_token"].get<std::string>());
    }
    return answer;
}

bool FakeMicrosoft::authorized(const RecordedRequest &request) const {
    const auto token = request.bearerToken();
    return token && accessTokens_.count(*token) > 0;
}

void FakeMicrosoft::setIdTokenClaims(std::optional<Json> claims) {
    std::lock_guard lock(mutex());
    idTokenClaims_ = std::move(claims);
}

void FakeMicrosoft::setExpiresIn(std::optional<Json> expiresIn) {
    std::lock_guard lock(mutex());
    expiresIn_ = std::move(expiresIn);
}

void FakeMicrosoft::setIssueRefreshTokens(bool issue) {
    std::lock_guard lock(mutex());
    issueRefreshTokens_ = issue;
}

void FakeMicrosoft::acceptAccessToken(std::string token) {
    std::lock_guard lock(mutex());
    accessTokens_.insert(std::move(token));
}

void FakeMicrosoft::acceptRefreshToken(std::string token) {
    std::lock_guard lock(mutex());
    refreshTokens_.insert(std::move(token));
}

std::vector<std::string> FakeMicrosoft::issuedAccessTokens() const {
    std::lock_guard lock(mutex());
    return issuedAccess_;
}

void FakeMicrosoft::setMessages(Json messages) {
    std::lock_guard lock(mutex());
    messages_ = std::move(messages);
}

void FakeMicrosoft::setThrottle(std::optional<Throttle> throttle) {
    std::lock_guard lock(mutex());
    throttle_ = std::move(throttle);
    pagesServed_ = 0;
}

void FakeMicrosoft::setPageMark(PageMark mark) {
    std::lock_guard lock(mutex());
    pageMark_ = mark;
}

void FakeMicrosoft::setInboxAnswer(std::optional<Json> answer) {
    std::lock_guard lock(mutex());
    inboxAnswer_ = std::move(answer);
}

Json FakeMicrosoft::message(const std::string &id, const std::string &subject,
                            const std::string &senderName, const std::string &senderAddress,
                            const std::string &preview, const std::string &receivedAt,
                            const std::string &conversationId) {
    return Json{{"@odata.etag", "W/\"CQAAABYAAAC\""},
                {"id", id},
                {"receivedDateTime", receivedAt},
                {"subject", subject},
                {"bodyPreview", preview},
                {"webLink", "https://outlook.test/owa/?ItemID=" + id + "&exvsurl=1"},
                {"conversationId", conversationId},
                {"from", {{"emailAddress", {{"name", senderName}, {"address", senderAddress}}}}}};
}

std::string FakeMicrosoft::idToken(const Json &claims) {
    const Json header{{"typ", "JWT"}, {"alg", "RS256"}, {"kid", "fake"}};
    return base64Url(header.dump()) + "." + base64Url(claims.dump()) + "." +
           base64Url("not-a-signature");
}

} // namespace tideloom::fakes
