#include "src/keychain.h"

#include "src/shell/command.h"

namespace tideloom::host {

nlohmann::json keychainGet(const std::string &, const std::string &)
{
    throw shell::CommandFailure("Platform secure storage failure: not available yet");
}

void keychainSet(const std::string &, const std::string &, const std::string &)
{
    throw shell::CommandFailure("Platform secure storage failure: not available yet");
}

void keychainDelete(const std::string &, const std::string &)
{
    throw shell::CommandFailure("Platform secure storage failure: not available yet");
}

} // namespace tideloom::host
