#include "src/services/opener.h"

namespace tideloom::services {

Opener::Launcher systemLauncher() {
    return [launch = detachedLauncher("xdg-open", {})](const std::string &url) {
        // xdg-open takes no "--" to end its options, so a text that would read as an option
        // never reaches it.
        if (url.empty() || url.front() == '-')
            throw shell::CommandFailure("Not allowed to open url " + url);
        launch(url);
    };
}

} // namespace tideloom::services
