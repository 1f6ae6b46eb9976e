#include "src/shell/permissions.h"

#include <array>
#include <string_view>

namespace tideloom::shell {

namespace {
constexpr std::array<std::string_view, 9> kGranted = {
    "plugin:sql|load",
    "plugin:sql|execute",
    "plugin:sql|select",
    "plugin:sql|close",
    "plugin:notification|is_permission_granted",
    "plugin:notification|request_permission",
    "plugin:notification|notify",
    "plugin:notification|close",
    "plugin:opener|open_url",
};
} // namespace

bool isComponentCommand(const std::string &name) {
    return name.rfind("plugin:", 0) == 0;
}

bool isGranted(const std::string &name) {
    for (auto granted : kGranted) {
        if (granted == name)
            return true;
    }
    return false;
}

} // namespace tideloom::shell
