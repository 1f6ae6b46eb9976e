#pragma once

#include "src/shell/command.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tideloom::services {

// Opens sign-in pages, and a mention at its source, in the default browser, only for addresses
// on the allow-list.
class Opener {
  public:
    // Starts the browser for a URL and returns without waiting for it; throws
    // shell::CommandFailure with the operating system's text when it cannot start.
    using Launcher = std::function<void(const std::string &url)>;

    // `allowedBases` are scheme + host texts; each allows base + "/*", where "*" is any text
    // ("/" and the query included), compared case-sensitively. A base whose host starts with
    // "*." ("https://*.slack.com") stands for any subdomain of the rest: one or more labels of
    // letters, digits and "-", with no user name, password or port in the address.
    Opener(std::vector<std::string> allowedBases, Launcher launcher);

    // Null once the launcher has started. Refused ("Not allowed to open url URL", plus
    // " with W" when `with` is given) for a URL outside the allow-list and whenever `with`
    // names an application: the allow-list only covers the default browser.
    shell::Json openUrl(const std::string &url, const std::optional<std::string> &with);
    bool isAllowed(const std::string &url) const;

    // Swaps the way the browser is started (tests record the URL or follow it themselves).
    void setLauncher(Launcher launcher);

    std::vector<shell::CommandSpec> commands();

  private:
    struct SubdomainBase {
        std::string schemePrefix; // "https://"
        std::string hostSuffix;   // ".slack.com"
    };
    std::vector<std::string> allowedPrefixes_;
    std::vector<SubdomainBase> subdomainBases_;
    mutable std::mutex launcherMutex_;
    Launcher launcher_;
};

// Starts `program` with `leadingArgs` followed by the URL as its own process, in a session of
// its own, without a shell and without waiting for it. A failure to start throws
// shell::CommandFailure with the system's text and number ("No such file or directory (os
// error 2)").
Opener::Launcher detachedLauncher(std::string program, std::vector<std::string> leadingArgs);

// The platform's way of handing a URL to the default browser.
Opener::Launcher systemLauncher();

} // namespace tideloom::services
