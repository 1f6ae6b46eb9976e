#include "src/services/opener.h"

namespace tideloom::services {

using shell::ArgType;
using shell::Execution;
using shell::Json;

Opener::Opener(std::vector<std::string> allowedBases, Launcher launcher)
    : allowedBases_(std::move(allowedBases)), launcher_(std::move(launcher))
{
}

void Opener::setLauncher(Launcher launcher) { launcher_ = std::move(launcher); }

Json Opener::openUrl(const std::string &url, const std::optional<std::string> &)
{
    throw shell::CommandFailure("Not allowed to open url " + url);
}

std::vector<shell::CommandSpec> Opener::commands()
{
    std::vector<shell::CommandSpec> commands;
    commands.push_back({"plugin:opener|open_url",
                        {{"url", ArgType::Text}, {"with", ArgType::OptionalText}},
                        Execution::Service, [this](const Json &a) {
                            std::optional<std::string> with;
                            if (!a["with"].is_null())
                                with = a["with"].get<std::string>();
                            return openUrl(a["url"].get<std::string>(), with);
                        }});
    return commands;
}

Opener::Launcher systemLauncher()
{
    return [](const std::string &) {};
}

} // namespace tideloom::services
