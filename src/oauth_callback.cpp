#include "src/oauth_callback.h"

#include "src/shell/command.h"

namespace tideloom::host {

OAuthCallbackListener::OAuthCallbackListener(std::chrono::milliseconds timeout) : timeout_(timeout) {}

nlohmann::json OAuthCallbackListener::awaitCallback(std::uint16_t) const
{
    throw shell::CommandFailure("Timed out waiting for the OAuth redirect");
}

} // namespace tideloom::host
