#pragma once

#include "tests/fakes/fakeserver.h"

#include <set>

namespace tideloom::fakes {

// The Microsoft identity platform's token endpoint (authorization_code and refresh_token
// grants) and the Graph inbox and reply endpoints, in their JSON shapes: token errors as
// { "error", "error_description" } with status 400, Graph errors as { "error": { "code",
// "message" } } with status 400/401/404.
//
// The inbox listing behaves as Graph documents it for mail: a request with both $filter and
// $orderby whose sort properties do not lead its filter, in the same order, is refused with
// 400 "InefficientFilter"; $top sets the page size (10 when absent) and a listing that goes on
// carries an "@odata.nextLink" that repeats the request's other parameters and adds $skip (or
// an opaque $skiptoken).
class FakeMicrosoft : public FakeServer {
  public:
    static constexpr const char *kToken = "/common/oauth2/v2.0/token";
    static constexpr const char *kInbox = "/v1.0/me/mailFolders/inbox/messages";

    FakeMicrosoft();
    ~FakeMicrosoft() override { stop(); }

    // The id token's claims in token answers (none: no id_token in the answer).
    void setIdTokenClaims(std::optional<Json> claims);
    // `expires_in` of token answers: a value (null included), or none to leave it out.
    void setExpiresIn(std::optional<Json> expiresIn);
    // Whether token answers carry a refresh token.
    void setIssueRefreshTokens(bool issue);
    // Access and refresh tokens the fake accepts besides those it issued.
    void acceptAccessToken(std::string token);
    void acceptRefreshToken(std::string token);
    // The access tokens the fake has issued, oldest first.
    std::vector<std::string> issuedAccessTokens() const;

    // The unread messages of the inbox, newest first; the listing answers them page by page.
    void setMessages(Json messages);
    // How "@odata.nextLink" marks where the next page starts.
    enum class PageMark { Skip, SkipToken };
    void setPageMark(PageMark mark);
    // Makes the inbox answer Graph's throttling: 429 with the Retry-After header (none: no
    // header), from the `afterPages`+1-th listing request on. std::nullopt ends it.
    struct Throttle {
        std::optional<std::string> retryAfter;
        int afterPages = 0;
    };
    void setThrottle(std::optional<Throttle> throttle);
    // Replaces the inbox answer (none: the usual one).
    void setInboxAnswer(std::optional<Json> answer);

    // A Graph message in its JSON shape.
    static Json message(const std::string &id, const std::string &subject,
                        const std::string &senderName, const std::string &senderAddress,
                        const std::string &preview, const std::string &receivedAt,
                        const std::string &conversationId);
    // An unsigned JWT carrying `claims`.
    static std::string idToken(const Json &claims);

  private:
    Json tokenAnswer();
    void answerInbox(const RecordedRequest &request, httplib::Response &response);
    bool authorized(const RecordedRequest &request) const;

    std::optional<Json> idTokenClaims_ =
        Json{{"preferred_username", "ada@example.test"}, {"name", "Ada Lovelace"}};
    std::optional<Json> expiresIn_ = Json(3599);
    bool issueRefreshTokens_ = true;
    std::set<std::string> accessTokens_;
    std::vector<std::string> issuedAccess_;
    std::set<std::string> refreshTokens_;
    int issued_ = 0;
    Json messages_ = Json::array();
    std::optional<Json> inboxAnswer_;
    PageMark pageMark_ = PageMark::Skip;
    std::optional<Throttle> throttle_;
    int pagesServed_ = 0;
};

} // namespace tideloom::fakes
