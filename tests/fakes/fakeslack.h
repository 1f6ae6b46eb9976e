#pragma once

#include "tests/fakes/fakeserver.h"

#include <set>

namespace tideloom::fakes {

// Slack's OAuth token endpoint and Web API methods, answering in Slack's JSON shapes: every
// answer carries `ok`; a refused call is { "ok": false, "error": "<code>" } with status 200.
// The sign-in page itself is never served: the browser is faked.
class FakeSlack : public FakeServer {
  public:
    static constexpr const char *kOAuthAccess = "/api/oauth.v2.access";
    static constexpr const char *kSearch = "/api/search.messages";
    static constexpr const char *kUsersInfo = "/api/users.info";
    static constexpr const char *kPostMessage = "/api/chat.postMessage";

    FakeSlack();

    // The signed-in user and workspace of the next token answers.
    void setSignedInUser(std::string userId);
    void setTeam(std::optional<Json> team); // none: the answer names no workspace
    // Replaces the whole oauth.v2.access answer (none: the usual one).
    void setOAuthAnswer(std::optional<Json> answer);
    // A user token that the API methods accept (besides those the fake issued).
    void acceptToken(std::string token);

    // The search matches for the signed-in user's mentions.
    void setMatches(Json matches);
    // A users.info record by user id; unknown ids answer "user_not_found".
    void addUser(Json user);
    // A fault for the users.info look-up of one id only.
    void setUserFault(const std::string &userId, std::optional<Fault> fault);

    // A search match in Slack's shape. `channelName` empty leaves the name out.
    Json match(const std::string &ts, const std::string &text, const std::string &channelId,
               const std::string &channelName, const std::string &user,
               const std::optional<std::string> &username,
               const std::optional<std::string> &threadTs = std::nullopt) const;
    // The permalink Slack gives a message.
    std::string permalink(const std::string &channelId, const std::string &ts) const;
    // A users.info user record.
    static Json user(const std::string &id, const std::string &name, const std::string &realName,
                     const std::string &displayName);

  private:
    bool authorized(const RecordedRequest &request) const;

    std::string userId_ = "U0SELF";
    std::optional<Json> team_ = Json{{"id", "T0FAKE"}, {"name", "Fake Workspace"}};
    std::optional<Json> oauthAnswer_;
    std::set<std::string> tokens_;
    int issued_ = 0;
    Json matches_ = Json::array();
    std::map<std::string, Json> users_;
    std::map<std::string, Fault> userFaults_;
};

} // namespace tideloom::fakes
