#pragma once

#include "ui/bridge/commandbridge.h"
#include "ui/connectors/urlencoding.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tideloom::ui {

// The host's HTTP relay: one request each, answering the parsed JSON body whatever the status
// (a service's error object arrives as a value). No token sends no Authorization header.
QCoro::Task<Json> httpGetJson(const QString &url, const std::optional<QString> &bearerToken);
QCoro::Task<Json> httpPostJson(const QString &url, const std::optional<QString> &bearerToken,
                               Json body);
QCoro::Task<Json> httpPostForm(const QString &url, const std::optional<QString> &bearerToken,
                               const FormFields &form);

// The same calls with the answer's status and Retry-After beside the body, for the services
// whose rate limits the connector must see. Failures are those of the plain calls, except that
// a 429 with a blank body answers a null body.
struct RelayAnswer {
    int status = 0;
    std::optional<QString> retryAfter;
    Json body;
};
QCoro::Task<RelayAnswer> httpGetJsonAnswer(const QString &url,
                                           const std::optional<QString> &bearerToken);
QCoro::Task<RelayAnswer> httpPostJsonAnswer(const QString &url,
                                            const std::optional<QString> &bearerToken, Json body);
QCoro::Task<RelayAnswer> httpPostFormAnswer(const QString &url,
                                            const std::optional<QString> &bearerToken,
                                            const FormFields &form);

} // namespace tideloom::ui
