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

} // namespace tideloom::ui
