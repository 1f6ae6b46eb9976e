#pragma once

#include "src/shell/command.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tideloom::services {

// Opens sign-in pages in the default browser, only for addresses on the allow-list.
class Opener {
public:
    // Starts the browser for a URL; throws shell::CommandFailure with the OS text on failure.
    using Launcher = std::function<void(const std::string &url)>;

    // `allowedBases` are scheme + host texts; each allows base + "/*".
    Opener(std::vector<std::string> allowedBases, Launcher launcher);

    shell::Json openUrl(const std::string &url, const std::optional<std::string> &with);
    void setLauncher(Launcher launcher);

    std::vector<shell::CommandSpec> commands();

private:
    std::vector<std::string> allowedBases_;
    Launcher launcher_;
};

// The platform's way of handing a URL to the default browser.
Opener::Launcher systemLauncher();

} // namespace tideloom::services
