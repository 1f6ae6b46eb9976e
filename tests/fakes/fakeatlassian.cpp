#include "tests/fakes/fakeatlassian.h"

#include <httplib.h>

namespace tideloom::fakes {

FakeAtlassian::FakeAtlassian()
    : sites_(Json::array({site("1324a887-45db-1bf4-1e99-ef0ff456d421", "fake-team",
                               "https://fake-team.atlassian.test")})) {
    onPost(kRelayToken, [this](const RecordedRequest &request, httplib::Response &response) {
        std::lock_guard lock(mutex());
        if (tokenAnswer_) {
            // A relay passes the token answer through and keeps Atlassian's error statuses.
            const bool failed = !tokenAnswer_->contains("access_token");
            for (const char *key : {"access_token", "refresh_token"}) {
                if (tokenAnswer_->contains(key) && tokenAnswer_->at(key).is_string())
                    noteSecret(tokenAnswer_->at(key).get<std::string>());
            }
            return answerJson(response, *tokenAnswer_, failed ? 403 : 200);
        }
        const Json &body = request.json;
        if (!body.is_object() || body.value("grant_type", "") != "authorization_code" ||
            body.value("code", "").empty())
            return answerJson(response,
                              Json{{"error", "invalid_grant"},
                                   {"error_description", "Invalid authorization code"}},
                              403);
        const std::string token = "atl-access-" + std::to_string(++issued_);
        tokens_.insert(token);
        const std::string refresh = "atl-refresh-" + std::to_string(issued_);
        noteSecret(token);
        noteSecret(refresh);
        answerJson(response, Json{{"access_token", token},
                                  {"refresh_token", refresh},
                                  {"expires_in", 3600},
                                  {"scope", "offline_access read:jira-work read:jira-user"},
                                  {"token_type", "Bearer"}});
    });

    onGet(kResources, [this](const RecordedRequest &request, httplib::Response &response) {
        std::lock_guard lock(mutex());
        const auto token = request.bearerToken();
        if (!token || tokens_.count(*token) == 0)
            return answerJson(response, Json{{"code", 401}, {"message", "Unauthorized"}}, 401);
        answerJson(response, sites_);
    });

    start();
}

void FakeAtlassian::setTokenAnswer(std::optional<Json> answer) {
    std::lock_guard lock(mutex());
    tokenAnswer_ = std::move(answer);
    if (tokenAnswer_ && tokenAnswer_->contains("access_token"))
        tokens_.insert(tokenAnswer_->at("access_token").get<std::string>());
}

void FakeAtlassian::setSites(Json sites) {
    std::lock_guard lock(mutex());
    sites_ = std::move(sites);
}

Json FakeAtlassian::site(const std::string &id, const std::optional<std::string> &name,
                         const std::optional<std::string> &url) {
    Json result{{"id", id},
                {"scopes", {"read:jira-work", "read:jira-user"}},
                {"avatarUrl", "https://site-admin-avatar-cdn.atlassian.test/avatars/240/site.png"}};
    if (name)
        result["name"] = *name;
    if (url)
        result["url"] = *url;
    return result;
}

} // namespace tideloom::fakes
