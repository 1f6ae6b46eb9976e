#pragma once

#include "src/shell/command.h"

namespace tideloom::services {

// Desktop notifications. The platform layer posts them; a posting failure is dropped.
class NotificationService {
public:
    virtual ~NotificationService() = default;
    shell::Json isPermissionGranted();
    shell::Json requestPermission();
    shell::Json notify(const shell::Json &options);

    std::vector<shell::CommandSpec> commands();
};

} // namespace tideloom::services
