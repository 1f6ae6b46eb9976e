#include "src/services/notifications.h"

namespace tideloom::services {

using shell::ArgType;
using shell::Execution;
using shell::Json;

Json NotificationService::isPermissionGranted() { return true; }
Json NotificationService::requestPermission() { return "granted"; }
Json NotificationService::notify(const Json &) { return nullptr; }

std::vector<shell::CommandSpec> NotificationService::commands()
{
    std::vector<shell::CommandSpec> commands;
    commands.push_back({"plugin:notification|is_permission_granted", {}, Execution::Service,
                        [this](const Json &) { return isPermissionGranted(); }});
    commands.push_back({"plugin:notification|request_permission", {}, Execution::Service,
                        [this](const Json &) { return requestPermission(); }});
    commands.push_back({"plugin:notification|notify", {{"options", ArgType::Object}},
                        Execution::Service, [this](const Json &a) { return notify(a["options"]); }});
    return commands;
}

} // namespace tideloom::services
