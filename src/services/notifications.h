#pragma once

#include "src/shell/command.h"

#include <vector>

namespace tideloom::services {

// Desktop notifications. Permission is always granted on this platform; `notify` hands the
// notification to the desktop and answers at once, and a posting failure is dropped.
class NotificationService {
  public:
    shell::Json isPermissionGranted();
    shell::Json requestPermission();
    // `options`: { title?, body?, further keys ignored }. A title or body of another type than
    // text fails with the command layer's argument error.
    shell::Json notify(const shell::Json &options);

    std::vector<shell::CommandSpec> commands();
};

} // namespace tideloom::services
