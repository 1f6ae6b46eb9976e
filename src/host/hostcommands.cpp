#include "src/host/hostcommands.h"

#include "src/http/relay.h"
#include "src/oauth_callback/listener.h"

namespace tideloom::host {

using shell::ArgType;
using shell::Execution;
using shell::Json;

namespace {
std::optional<std::string> optionalText(const Json &v) {
    if (v.is_null())
        return std::nullopt;
    return v.get<std::string>();
}
bool flag(const Json &v) {
    return v.is_boolean() && v.get<bool>();
}
} // namespace

std::vector<shell::CommandSpec> hostCommands(std::shared_ptr<const OAuthCallbackListener> listener,
                                             HttpTimeouts timeouts) {
    std::vector<shell::CommandSpec> commands;
    commands.push_back({"http_get_json",
                        {{"url", ArgType::Text},
                         {"bearerToken", ArgType::OptionalText},
                         {"withStatus", ArgType::OptionalBool}},
                        Execution::Http,
                        [timeouts](const Json &a) {
                            return httpGetJson(a["url"].get<std::string>(),
                                               optionalText(a["bearerToken"]),
                                               flag(a["withStatus"]), timeouts);
                        }});
    commands.push_back({"http_post_json",
                        {{"url", ArgType::Text},
                         {"bearerToken", ArgType::OptionalText},
                         {"body", ArgType::Any},
                         {"withStatus", ArgType::OptionalBool}},
                        Execution::Http,
                        [timeouts](const Json &a) {
                            return httpPostJson(a["url"].get<std::string>(),
                                                optionalText(a["bearerToken"]), a["body"],
                                                flag(a["withStatus"]), timeouts);
                        }});
    commands.push_back({"http_post_form",
                        {{"url", ArgType::Text},
                         {"bearerToken", ArgType::OptionalText},
                         {"form", ArgType::TextMap},
                         {"withStatus", ArgType::OptionalBool}},
                        Execution::Http,
                        [timeouts](const Json &a) {
                            return httpPostForm(a["url"].get<std::string>(),
                                                optionalText(a["bearerToken"]), a["form"],
                                                flag(a["withStatus"]), timeouts);
                        }});
    commands.push_back({"await_oauth_callback",
                        {{"port", ArgType::Port}},
                        Execution::Blocking,
                        [listener](const Json &a) {
                            return listener->awaitCallback(a["port"].get<std::uint16_t>());
                        }});
    return commands;
}

} // namespace tideloom::host
