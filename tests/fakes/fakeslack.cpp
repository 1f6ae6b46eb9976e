#include "tests/fakes/fakeslack.h"

#include <httplib.h>

#include <algorithm>

namespace tideloom::fakes {

namespace {
Json refused(const std::string &error) {
    return Json{{"ok", false}, {"error", error}};
}

// A positive integer parameter, or `fallback` when absent or not a number.
int intParam(const RecordedRequest &request, const std::string &key, int fallback) {
    const std::string text = request.param(key);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 6)
        return fallback;
    return std::stoi(text);
}

void replaceAll(std::string &text, const std::string &from, const std::string &to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// How a Slack client shows stored message text: each "<target|label>" as its label, each
// "<target>" as its target, then "&lt;", "&gt;", "&amp;" as the characters they stand for.
std::string shown(const std::string &stored) {
    std::string text;
    std::size_t at = 0;
    while (at < stored.size()) {
        const auto open = stored.find('<', at);
        const auto close = open == std::string::npos ? open : stored.find('>', open);
        if (close == std::string::npos) {
            text += stored.substr(at);
            break;
        }
        text += stored.substr(at, open - at);
        const std::string inner = stored.substr(open + 1, close - open - 1);
        const auto bar = inner.find('|');
        text += bar == std::string::npos ? inner : inner.substr(bar + 1);
        at = close + 1;
    }
    replaceAll(text, "&lt;", "<");
    replaceAll(text, "&gt;", ">");
    replaceAll(text, "&amp;", "&");
    return text;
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
        noteSecret(token);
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
        if (overRateLimit(kSearch, response))
            return;
        if (!authorized(request))
            return answerJson(response, refused("invalid_auth"));
        if (request.param("query").empty())
            return answerJson(response, refused("no_query"));
        const int count = std::clamp(intParam(request, "count", 20), 1, 100);
        const int page = std::max(intParam(request, "page", 1), 1);
        if (auto answer = pageAnswers_.find(page); answer != pageAnswers_.end())
            return answerJson(response, answer->second);
        const int total = static_cast<int>(matches_.size());
        const int pages = (total + count - 1) / count;
        Json pageMatches = Json::array();
        for (int i = (page - 1) * count; i < std::min(total, page * count); ++i)
            pageMatches.push_back(matches_[static_cast<std::size_t>(i)]);
        Json messages{{"total", total}, {"matches", pageMatches}};
        if (pageObjects_ == PageObjects::Both || pageObjects_ == PageObjects::PaginationOnly)
            messages["pagination"] = {{"total_count", total},
                                      {"page", page},
                                      {"per_page", count},
                                      {"page_count", pages},
                                      {"first", std::min(total, (page - 1) * count + 1)},
                                      {"last", std::min(total, page * count)}};
        if (pageObjects_ == PageObjects::Both || pageObjects_ == PageObjects::PagingOnly)
            messages["paging"] = {
                {"count", count}, {"total", total}, {"page", page}, {"pages", pages}};
        answerJson(response,
                   Json{{"ok", true}, {"query", request.param("query")}, {"messages", messages}});
    });

    onGet(kUsersInfo, [this](const RecordedRequest &request, httplib::Response &response) {
        std::lock_guard lock(mutex());
        if (overRateLimit(kUsersInfo, response))
            return;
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
        if (overRateLimit(kPostMessage, response))
            return;
        if (!authorized(request))
            return answerJson(response, refused("invalid_auth"));
        const Json &body = request.json;
        if (!body.is_object() || !body.contains("channel") || !body["channel"].is_string())
            return answerJson(response, refused("channel_not_found"));
        if (!body.contains("text") || body["text"].get<std::string>().empty())
            return answerJson(response, refused("no_text"));
        posted_.push_back(shown(body["text"].get<std::string>()));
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

bool FakeSlack::overRateLimit(const std::string &path, httplib::Response &response) {
    const auto limit = rateLimits_.find(path);
    if (limit == rateLimits_.end())
        return false;
    if (limit->second.allowed > 0) {
        --limit->second.allowed;
        return false;
    }
    if (limit->second.retryAfter)
        response.set_header("Retry-After", *limit->second.retryAfter);
    answerJson(response, refused("ratelimited"), limit->second.status);
    return true;
}

void FakeSlack::setPageObjects(PageObjects objects) {
    std::lock_guard lock(mutex());
    pageObjects_ = objects;
}

void FakeSlack::setSearchPageAnswer(int page, std::optional<Json> answer) {
    std::lock_guard lock(mutex());
    if (answer)
        pageAnswers_[page] = std::move(*answer);
    else
        pageAnswers_.erase(page);
}

void FakeSlack::setRateLimit(const std::string &path, std::optional<RateLimit> limit) {
    std::lock_guard lock(mutex());
    if (limit)
        rateLimits_[path] = std::move(*limit);
    else
        rateLimits_.erase(path);
}

std::vector<std::string> FakeSlack::postedTexts() const {
    std::lock_guard lock(mutex());
    return posted_;
}

std::string FakeSlack::escaped(const std::string &text) {
    std::string result;
    for (const char c : text) {
        if (c == '&')
            result += "&amp;";
        else if (c == '<')
            result += "&lt;";
        else if (c == '>')
            result += "&gt;";
        else
            result += c;
    }
    return result;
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

std::string FakeSlack::permalink(const std::string &channelId, const std::string &ts,
                                 const std::optional<std::string> &threadTs) const {
    std::string digits;
    for (char c : ts) {
        if (c != '.')
            digits += c;
    }
    std::string link = base() + "/archives/" + channelId + "/p" + digits;
    if (threadTs && *threadTs != ts)
        link += "?thread_ts=" + *threadTs + "&cid=" + channelId;
    return link;
}

Json FakeSlack::match(const std::string &ts, const std::string &text, const std::string &channelId,
                      const std::string &channelName, const std::string &user,
                      const std::optional<std::string> &username,
                      const std::optional<std::string> &threadTs, bool threadInMatch) const {
    Json channel{{"id", channelId}, {"is_channel", true}, {"is_private", false}};
    if (!channelName.empty())
        channel["name"] = channelName;
    Json result{{"iid", "fake-" + ts}, {"team", "T0FAKE"},
                {"channel", channel},  {"type", "message"},
                {"user", user},        {"ts", ts},
                {"text", text},        {"permalink", permalink(channelId, ts, threadTs)}};
    if (username)
        result["username"] = *username;
    if (threadTs && threadInMatch)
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
