#include "src/services/opener.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <string_view>
#include <thread>

extern char **environ;

namespace tideloom::services {

using shell::ArgType;
using shell::Execution;
using shell::Json;

Opener::Opener(std::vector<std::string> allowedBases, Launcher launcher)
    : launcher_(std::move(launcher)) {
    // "base/*" admits exactly the texts that begin with "base/".
    for (auto &base : allowedBases) {
        if (base.empty())
            continue;
        const std::size_t scheme = base.find("://*.");
        if (scheme != std::string::npos)
            subdomainBases_.push_back({base.substr(0, scheme + 3), base.substr(scheme + 4)});
        else
            allowedPrefixes_.push_back(std::move(base) + "/");
    }
}

void Opener::setLauncher(Launcher launcher) {
    std::lock_guard lock(launcherMutex_);
    launcher_ = std::move(launcher);
}

namespace {
// The refusal is shown to the user: an address's user name and password stay out of it.
std::string withoutUserinfo(const std::string &url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme != url.find(':'))
        return url;
    const std::size_t authority = scheme + 3;
    const std::size_t end = url.find_first_of("/?#", authority);
    const std::size_t at = url.rfind('@', end);
    if (at == std::string::npos || at < authority)
        return url;
    return url.substr(0, authority) + url.substr(at + 1);
}
} // namespace

namespace {
// Whether `host` is "<labels><suffix>": at least one label before the suffix, each label one
// or more letters, digits or "-". Anything else in the authority (a user name, a password, a
// port, a backslash, an empty label) refuses the address.
bool isSubdomainOf(std::string_view host, std::string_view suffix) {
    if (host.size() <= suffix.size() || !host.ends_with(suffix))
        return false;
    const std::string_view labels = host.substr(0, host.size() - suffix.size());
    bool labelStart = true;
    for (const char c : labels) {
        if (c == '.') {
            if (labelStart)
                return false;
            labelStart = true;
            continue;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-';
        if (!plain)
            return false;
        labelStart = false;
    }
    return !labelStart;
}
} // namespace

bool Opener::isAllowed(const std::string &url) const {
    for (const auto &prefix : allowedPrefixes_) {
        if (url.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    for (const auto &base : subdomainBases_) {
        if (url.compare(0, base.schemePrefix.size(), base.schemePrefix) != 0)
            continue;
        // Like "base/*": the host is followed by a "/".
        const std::size_t hostStart = base.schemePrefix.size();
        const std::size_t slash = url.find('/', hostStart);
        if (slash == std::string::npos)
            continue;
        if (isSubdomainOf(std::string_view(url).substr(hostStart, slash - hostStart),
                          base.hostSuffix))
            return true;
    }
    return false;
}

Json Opener::openUrl(const std::string &url, const std::optional<std::string> &with) {
    if (with || !isAllowed(url)) {
        std::string text = "Not allowed to open url " + withoutUserinfo(url);
        if (with)
            text += " with " + *with;
        throw shell::CommandFailure(text);
    }
    Launcher launcher;
    {
        std::lock_guard lock(launcherMutex_);
        launcher = launcher_;
    }
    launcher(url);
    return nullptr;
}

std::vector<shell::CommandSpec> Opener::commands() {
    std::vector<shell::CommandSpec> commands;
    commands.push_back({"plugin:opener|open_url",
                        {{"url", ArgType::Text}, {"with", ArgType::OptionalText}},
                        Execution::Service,
                        [this](const Json &a) {
                            std::optional<std::string> with;
                            if (!a["with"].is_null())
                                with = a["with"].get<std::string>();
                            return openUrl(a["url"].get<std::string>(), with);
                        }});
    return commands;
}

Opener::Launcher detachedLauncher(std::string program, std::vector<std::string> leadingArgs) {
    return [program = std::move(program),
            leadingArgs = std::move(leadingArgs)](const std::string &url) {
        std::vector<std::string> args;
        args.push_back(program);
        args.insert(args.end(), leadingArgs.begin(), leadingArgs.end());
        args.push_back(url);
        std::vector<char *> argv;
        for (auto &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
#ifdef POSIX_SPAWN_SETSID
        // Its own session: the browser outlives us and ignores our terminal.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
#endif
        pid_t pid = 0;
        // posix_spawnp reports a failed exec (missing program, no permission) as its result.
        const int error =
            posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        if (error != 0)
            throw shell::CommandFailure(std::system_category().message(error) + " (os error " +
                                        std::to_string(error) + ")");
        // Nobody waits for the launcher; this collects its exit status so it leaves no zombie.
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    };
}

} // namespace tideloom::services
