#pragma once

#include <string>

namespace tideloom::shell {

// The component commands the window "main" may send. Host commands need no grant.
bool isComponentCommand(const std::string &name);
bool isGranted(const std::string &name);

} // namespace tideloom::shell
