#include "tests/fakes/fakeslack.h"

#include <httplib.h>

namespace tideloom::fakes {

namespace {
Json refused(const std::string &error) {
    return Json{{"ok", false}, {"error", error}};
}
} // namespace

FakeSlack::FakeSlack() {
    onPost(kOAuthAccess, [this](const RecordedRequest &request, httplib::Response &response) {
        std::lock_guard lock(mutex());
        if (oauthAnswer_)
            return answerJson(response, *oauthAnswer_);
        auto field = [&](const char *key) {
            auto it = request.form.find(key);
            return it == request.form.end() ? std::string() : it->second;
        };
        if (field("code").empty())
            return answerJson(response, refused("invalid_code"));
        if (field("client_id").empty())
            return answerJson(response, refused("invalid_client_id"));
        if (field("redirect_uri").empty())
            return answerJson(response, refused("bad_redirect_uri"));
        const std::string token = "xoxp-fake-user-" + std::to_string(++issued_);
        tokens_.insert(token);
        Json answer{{"ok", true},
                    {"app_id", "A0FAKEAPP"},
                    {"authed_user",
                     {{"id", userId_},
                      {"scope", "search:read,users:read,chat:write"},
                      {"access_token", token},
                      {"token_type", "user"}}},
                    {"enterprise", nullptr},
                    {"is_enterprise_install", false}};
        if (team_)
            answer["team"] = *team_;
        answerJson(response, answer);
    });

    onGet(kSearch, [this](const RecordedRequest &request, httplib::Response &response) {
        std::lock_guard lock(mutex());
        if (!authorized(request))
            return answerJson(response, refused("invalid_auth"));
        const auto total = matches_.size();
        answerJson(
            response,
            Json{{"ok", true},
                 {"query", request.param("query")},
                 {"messages",
                  {{"total", total},
                   {"pagination",
                    {{"total_count", total}, {"page", 1}, {"per_page", 20}, {"page_count", 1}}},
                   {"paging", {{"count", 20}, {"total", total}, {"page", 1}, {"pages", 1}}},
                   {"matches", matches_}}}});
    });

    onGet(kUsersInfo, [this](const RecordedRequest &request, httplib::Response &response) {
        std::lock_guard lock(mutex());
        const std::string id = request.param("user");
        if (auto fault = userFaults_.find(id); fault != userFaults_.end()) {
            response.status = fault->second.status;
            if (!fault->second.body.empty())
                response.set_content(fault->second.body, fault->second.contentType);
            return;
        }
        if (!authorized(request))
            return answerJson(response, refused("invalid_auth"));
        auto user = users_.find(id);
        if (user == users_.end())
            return answerJson(response, refused("user_not_found"));
        answerJson(response, Json{{"ok", true}, {"user", user->second}});
    });

    onPost(kPostMessage, [this](const RecordedRequest &request, httplib::Response &response) {
        std::lock_guard lock(mutex());
        if (!authorized(request))
            return answerJson(response, refused("invalid_auth"));
        const Json &body = request.json;
        if (!body.is_object() || !body.contains("channel") || !body["channel"].is_string())
            return answerJson(response, refused("channel_not_found"));
        if (!body.contains("text") || body["text"].get<std::string>().empty())
            return answerJson(response, refused("no_text"));
        Json message{{"type", "message"},
                     {"user", userId_},
                     {"text", body["text"]},
                     {"ts", "1712349999.000100"}};
        if (body.contains("thread_ts"))
            message["thread_ts"] = body["thread_ts"];
        answerJson(response, Json{{"ok", true},
                                  {"channel", body["channel"]},
                                  {"ts", "1712349999.000100"},
                                  {"message", message}});
    });

    start();
}

bool FakeSlack::authorized(const RecordedRequest &request) const {
    const auto token = request.bearerToken();
    return token && tokens_.count(*token) > 0;
}

void FakeSlack::setSignedInUser(std::string userId) {
    std::lock_guard lock(mutex());
    userId_ = std::move(userId);
}

void FakeSlack::setTeam(std::optional<Json> team) {
    std::lock_guard lock(mutex());
    team_ = std::move(team);
}

void FakeSlack::setOAuthAnswer(std::optional<Json> answer) {
    std::lock_guard lock(mutex());
    oauthAnswer_ = std::move(answer);
}

void FakeSlack::acceptToken(std::string token) {
    std::lock_guard lock(mutex());
    tokens_.insert(std::move(token));
}

void FakeSlack::setMatches(Json matches) {
    std::lock_guard lock(mutex());
    matches_ = std::move(matches);
}

void FakeSlack::addUser(Json user) {
    std::lock_guard lock(mutex());
    const std::string id = user.at("id").get<std::string>();
    users_[id] = std::move(user);
}

void FakeSlack::setUserFault(const std::string &userId, std::optional<Fault> fault) {
    std::lock_guard lock(mutex());
    if (fault)
        userFaults_[userId] = std::move(*fault);
    else
        userFaults_.erase(userId);
}

std::string FakeSlack::permalink(const std::string &channelId, const std::string &ts) const {
    std::string digits;
    for (char c : ts) {
        if (c != '.')
            digits += c;
    }
    return base() + "/archives/" + channelId + "/p" + digits;
}

Json FakeSlack::match(const std::string &ts, const std::string &text, const std::string &channelId,
                      const std::string &channelName, const std::string &user,
                      const std::optional<std::string> &username,
                      const std::optional<std::string> &threadTs) const {
    Json channel{{"id", channelId}, {"is_channel", true}, {"is_private", false}};
    if (!channelName.empty())
        channel["name"] = channelName;
    Json result{{"iid", "fake-" + ts}, {"team", "T0FAKE"},
                {"channel", channel},  {"type", "message"},
                {"user", user},        {"ts", ts},
                {"text", text},        {"permalink", permalink(channelId, ts)}};
    if (username)
        result["username"] = *username;
    if (threadTs)
        result["thread_ts"] = *threadTs;
    return result;
}

Json FakeSlack::user(const std::string &id, const std::string &name, const std::string &realName,
                     const std::string &displayName) {
    return Json{{"id", id},
                {"team_id", "T0FAKE"},
                {"name", name},
                {"deleted", false},
                {"real_name", realName},
                {"profile", {{"display_name", displayName}, {"real_name", realName}}}};
}

} // namespace tideloom::fakes
