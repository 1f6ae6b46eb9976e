#pragma once

#include "src/shell/command.h"

#include <memory>

namespace tideloom::host {

class OAuthCallbackListener;

// The seven host commands with their argument lists.
std::vector<shell::CommandSpec> hostCommands(std::shared_ptr<const OAuthCallbackListener> listener);

} // namespace tideloom::host
