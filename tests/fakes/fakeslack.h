#pragma once

#include "tests/fakes/fakeserver.h"

#include <set>

namespace tideloom::fakes {

// Slack's OAuth token endpoint and Web API methods, answering in Slack's JSON shapes: every
// answer carries `ok`; a refused call is { "ok": false, "error": "<code>" } with status 200; a
// method called over its rate limit answers HTTP 429 with a Retry-After header and
// { "ok": false, "error": "ratelimited" }. Search pages its matches (`count`, at most 100, and
// `page`) and describes the pages in `paging` and `pagination`. Message texts are kept as Slack
// stores them: "&", "<", ">" escaped, references in angle brackets.
// The sign-in page itself is never served: the browser is faked.
class FakeSlack : public FakeServer {
  public:
    static constexpr const char *kOAuthAccess = "/api/oauth.v2.access";
    static constexpr const char *kSearch = "/api/search.messages";
    static constexpr const char *kUsersInfo = "/api/users.info";
    static constexpr const char *kPostMessage = "/api/chat.postMessage";

    FakeSlack();
    ~FakeSlack() override { stop(); }

    // The signed-in user and workspace of the next token answers.
    void setSignedInUser(std::string userId);
    void setTeam(std::optional<Json> team); // none: the answer names no workspace
    // Replaces the whole oauth.v2.access answer (none: the usual one).
    void setOAuthAnswer(std::optional<Json> answer);
    // A user token that the API methods accept (besides those the fake issued).
    void acceptToken(std::string token);

    // The search matches for the signed-in user's mentions, newest first.
    void setMatches(Json matches);
    // Which of the two page descriptions a search answer carries.
    enum class PageObjects { Both, PagingOnly, PaginationOnly, Neither };
    void setPageObjects(PageObjects objects);
    // Replaces the answer to one search page (none: the usual one).
    void setSearchPageAnswer(int page, std::optional<Json> answer);

    // After `allowed` more calls of `path`, every further call is refused as rate limited,
    // answered with `status` (Slack's own is 429; some refusals arrive as 200) and the header
    // Retry-After: `retryAfter` (none: no header). std::nullopt lifts the limit.
    struct RateLimit {
        int allowed = 0;
        std::optional<std::string> retryAfter = "30";
        int status = 429;
    };
    void setRateLimit(const std::string &path, std::optional<RateLimit> limit);

    // The texts of the messages posted so far, as a Slack client shows them: escaped
    // characters unescaped, references shown by their label (or their target).
    std::vector<std::string> postedTexts() const;
    // A text as Slack stores a message typed by a person: "&", "<", ">" escaped.
    static std::string escaped(const std::string &text);
    // A users.info record by user id; unknown ids answer "user_not_found".
    void addUser(Json user);
    // A fault for the users.info look-up of one id only.
    void setUserFault(const std::string &userId, std::optional<Fault> fault);

    // A search match in Slack's shape. `channelName` empty leaves the name out. A reply's
    // permalink names its thread; `threadTs` also appears in the match itself unless
    // `threadInMatch` is false (as search often answers).
    Json match(const std::string &ts, const std::string &text, const std::string &channelId,
               const std::string &channelName, const std::string &user,
               const std::optional<std::string> &username,
               const std::optional<std::string> &threadTs = std::nullopt,
               bool threadInMatch = true) const;
    // The permalink Slack gives a message (a reply's carries its thread and channel).
    std::string permalink(const std::string &channelId, const std::string &ts,
                          const std::optional<std::string> &threadTs = std::nullopt) const;
    // A users.info user record.
    static Json user(const std::string &id, const std::string &name, const std::string &realName,
                     const std::string &displayName);

  private:
    bool authorized(const RecordedRequest &request) const;
    // Answers the refusal and true when `path` is over its limit. Call with the lock held.
    bool overRateLimit(const std::string &path, httplib::Response &response);

    std::string userId_ = "U0SELF";
    std::optional<Json> team_ = Json{{"id", "T0FAKE"}, {"name", "Fake Workspace"}};
    std::optional<Json> oauthAnswer_;
    std::set<std::string> tokens_;
    int issued_ = 0;
    Json matches_ = Json::array();
    PageObjects pageObjects_ = PageObjects::Both;
    std::map<int, Json> pageAnswers_;
    std::map<std::string, RateLimit> rateLimits_;
    std::vector<std::string> posted_;
    std::map<std::string, Json> users_;
    std::map<std::string, Fault> userFaults_;
};

} // namespace tideloom::fakes
