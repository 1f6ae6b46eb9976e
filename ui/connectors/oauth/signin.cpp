#include "ui/connectors/oauth/signin.h"

#include "ui/bridge/commandbridge.h"
#include "ui/connectors/jsonfields.h"

#include <stdexcept>

namespace tideloom::ui {

QCoro::Task<QString> awaitAuthorizationCode(AuthorizationRequest request) {
    // The command is sent as the task is made; its answer is collected after the browser has
    // been opened. Should opening fail, the listener is left to time out on its own.
    Json wait = Json::object();
    wait["port"] = request.port;
    QCoro::Task<Json> redirect = invokeCommand("await_oauth_callback", std::move(wait));
    Json open = Json::object();
    open["url"] = request.authorizeUrl.toStdString();
    co_await invokeCommand("plugin:opener|open_url", std::move(open));
    const Json callback = co_await redirect;

    const auto code = nonEmptyTextField(callback, "code");
    if (!code)
        throw std::runtime_error(request.missingCodeText.toStdString());
    if (textField(callback, "state") != request.state)
        throw std::runtime_error("OAuth state mismatch — possible CSRF, aborting");
    co_return *code;
}

} // namespace tideloom::ui
