#include "src/desktop/autostart.h"

#include "src/shell/argdecode.h"

namespace tideloom::host {

using shell::ArgType;
using shell::Execution;
using shell::Json;

Autostart::Autostart(QString program) : program_(std::move(program)) {}

std::vector<shell::CommandSpec> Autostart::commands() const {
    std::vector<shell::CommandSpec> commands;
    commands.push_back({"autostart_is_enabled", {}, Execution::Sync, [this](const Json &) {
                            return Json(isEnabled());
                        }});
    commands.push_back({"autostart_set_enabled",
                        {{"enabled", ArgType::Any}},
                        Execution::Sync,
                        [this](const Json &a) {
                            const Json &enabled = a["enabled"];
                            if (!enabled.is_boolean())
                                throw shell::CommandFailure(
                                    "invalid args `enabled` for command `autostart_set_enabled`: " +
                                    shell::typeMismatch(enabled, "a boolean"));
                            setEnabled(enabled.get<bool>());
                            return Json(nullptr);
                        }});
    return commands;
}

} // namespace tideloom::host
