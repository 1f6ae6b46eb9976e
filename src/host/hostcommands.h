#pragma once

#include "src/http/relay.h"
#include "src/shell/command.h"

#include <memory>

namespace tideloom::host {

class OAuthCallbackListener;

// The relay's and the sign-in listener's commands with their argument lists; the relay's calls
// wait on a server for at most `timeouts`. (The keychain's come from KeychainQueue.)
std::vector<shell::CommandSpec> hostCommands(std::shared_ptr<const OAuthCallbackListener> listener,
                                             HttpTimeouts timeouts = {});

} // namespace tideloom::host
