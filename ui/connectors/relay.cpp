#include "ui/connectors/relay.h"

namespace tideloom::ui {

namespace {
Json requestArgs(const QString &url, const std::optional<QString> &bearerToken) {
    Json args = Json::object();
    args["url"] = url.toStdString();
    args["bearerToken"] = bearerToken ? Json(bearerToken->toStdString()) : Json(nullptr);
    return args;
}

Json formArgs(const QString &url, const std::optional<QString> &bearerToken,
              const FormFields &form) {
    Json args = requestArgs(url, bearerToken);
    Json fields = Json::object();
    for (const auto &[key, value] : form)
        fields[key.toStdString()] = value.toStdString();
    args["form"] = std::move(fields);
    return args;
}

// The host answers the envelope only when asked; anything else is a fault of the host.
QCoro::Task<RelayAnswer> withStatus(std::string command, Json args) {
    args["withStatus"] = true;
    const Json envelope = co_await invokeCommand(std::move(command), std::move(args));
    if (!envelope.is_object() || !envelope.contains("status") ||
        !envelope["status"].is_number_integer() || !envelope.contains("body"))
        throw CommandError("The relay's answer has no status");
    RelayAnswer answer;
    answer.status = envelope["status"].get<int>();
    if (const auto it = envelope.find("retryAfter"); it != envelope.end() && it->is_string())
        answer.retryAfter = QString::fromStdString(it->get<std::string>());
    answer.body = envelope["body"];
    co_return answer;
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
    return invokeCommand("http_post_form", formArgs(url, bearerToken, form));
}

QCoro::Task<RelayAnswer> httpGetJsonAnswer(const QString &url,
                                           const std::optional<QString> &bearerToken) {
    return withStatus("http_get_json", requestArgs(url, bearerToken));
}

QCoro::Task<RelayAnswer> httpPostJsonAnswer(const QString &url,
                                            const std::optional<QString> &bearerToken, Json body) {
    Json args = requestArgs(url, bearerToken);
    args["body"] = std::move(body);
    return withStatus("http_post_json", std::move(args));
}

QCoro::Task<RelayAnswer> httpPostFormAnswer(const QString &url,
                                            const std::optional<QString> &bearerToken,
                                            const FormFields &form) {
    return withStatus("http_post_form", formArgs(url, bearerToken, form));
}

} // namespace tideloom::ui
