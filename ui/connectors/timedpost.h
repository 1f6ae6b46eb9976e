#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace tideloom::ui {

// How long the UI layer's own HTTP client waits on a server: the same limits as the host's
// relay, so that a lost connection cannot hold a sign-in for ever.
struct NetworkTimeouts {
    // For the connection to be set up and the request to leave.
    std::chrono::milliseconds connect{15000};
    // For a byte in either direction, at any point of the exchange.
    std::chrono::milliseconds stall{60000};
};

// POSTs `body` and answers the finished reply. When a limit runs out the reply is abandoned and
// the task fails with "error sending request for url (<url>): operation timed out".
QCoro::Task<std::unique_ptr<QNetworkReply>> postWithTimeouts(QNetworkAccessManager *manager,
                                                             QNetworkRequest request,
                                                             QByteArray body,
                                                             NetworkTimeouts timeouts);

} // namespace tideloom::ui
