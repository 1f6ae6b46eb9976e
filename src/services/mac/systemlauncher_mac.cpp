#include "src/services/opener.h"

namespace tideloom::services {

// "--" ends open's options, so the URL is always taken as the thing to open.
Opener::Launcher systemLauncher() {
    return detachedLauncher("/usr/bin/open", {"--"});
}

} // namespace tideloom::services
