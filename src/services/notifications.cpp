#include "src/services/notifications.h"

#include "src/services/desktopnotifier.h"
#include "src/shell/argdecode.h"
#include "tideloom_config.h"

namespace tideloom::services {

using shell::ArgType;
using shell::Execution;
using shell::Json;

namespace {

constexpr const char *kNotify = "plugin:notification|notify";

// An optional text inside the options: absent and null both mean "none".
std::optional<QString> optionalText(const Json &options, const char *key) {
    const auto it = options.find(key);
    if (it == options.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw shell::CommandFailure(std::string("invalid args `options` for command `") + kNotify +
                                    "`: " + shell::typeMismatch(*it, "a string"));
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

Json NotificationService::isPermissionGranted() {
    return true;
}

Json NotificationService::requestPermission() {
    return "granted";
}

Json NotificationService::notify(const Json &options) {
    const auto title = optionalText(options, "title");
    const auto body = optionalText(options, "body");
    const auto tag = optionalText(options, "tag");
    const auto category = optionalText(options, "category");
    postDesktopNotification({title.value_or(QString::fromUtf8(config::kAppName)),
                             body.value_or(QString()), tag.value_or(QString()),
                             category.value_or(QString())});
    return nullptr;
}

Json NotificationService::close(const std::string &tag) {
    closeDesktopNotification(QString::fromStdString(tag));
    return nullptr;
}

std::vector<shell::CommandSpec> NotificationService::commands() {
    std::vector<shell::CommandSpec> commands;
    commands.push_back(
        {"plugin:notification|is_permission_granted", {}, Execution::Service, [this](const Json &) {
             return isPermissionGranted();
         }});
    commands.push_back(
        {"plugin:notification|request_permission", {}, Execution::Service, [this](const Json &) {
             return requestPermission();
         }});
    commands.push_back(
        {kNotify, {{"options", ArgType::Object}}, Execution::Service, [this](const Json &a) {
             return notify(a["options"]);
         }});
    commands.push_back({"plugin:notification|close",
                        {{"tag", ArgType::Text}},
                        Execution::Service,
                        [this](const Json &a) { return close(a["tag"].get<std::string>()); }});
    return commands;
}

} // namespace tideloom::services
