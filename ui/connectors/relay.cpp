#include "ui/connectors/relay.h"

namespace tideloom::ui {

namespace {
Json requestArgs(const QString &url, const std::optional<QString> &bearerToken) {
    Json args = Json::object();
    args["url"] = url.toStdString();
    args["bearerToken"] = bearerToken ? Json(bearerToken->toStdString()) : Json(nullptr);
    return args;
}
} // namespace

// Plain functions, not coroutines: the arguments are complete before the command leaves.

QCoro::Task<Json> httpGetJson(const QString &url, const std::optional<QString> &bearerToken) {
    return invokeCommand("http_get_json", requestArgs(url, bearerToken));
}

QCoro::Task<Json> httpPostJson(const QString &url, const std::optional<QString> &bearerToken,
                               Json body) {
    Json args = requestArgs(url, bearerToken);
    args["body"] = std::move(body);
    return invokeCommand("http_post_json", std::move(args));
}

QCoro::Task<Json> httpPostForm(const QString &url, const std::optional<QString> &bearerToken,
                               const FormFields &form) {
    Json args = requestArgs(url, bearerToken);
    Json fields = Json::object();
    for (const auto &[key, value] : form)
        fields[key.toStdString()] = value.toStdString();
    args["form"] = std::move(fields);
    return invokeCommand("http_post_form", std::move(args));
}

} // namespace tideloom::ui
