#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>

namespace tideloom::ui {

struct AuthorizationRequest {
    std::uint16_t port = 0;  // the loopback port the service redirects to
    QString authorizeUrl;    // the sign-in page with its query
    QString state;           // the state sent in that query
    QString missingCodeText; // the connector's text for a redirect without a code
};

// The browser half of a sign-in: waits on the loopback port, opens the sign-in page, and
// answers the authorization code of the redirect once its state has been checked. The
// listener is asked for before the browser is opened, so the redirect finds it.
QCoro::Task<QString> awaitAuthorizationCode(AuthorizationRequest request);

} // namespace tideloom::ui
