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
    // `options`: { title?, body?, tag?, category?, further keys ignored }. A notification with
    // the tag of one still shown replaces it, and a click on it reports the tag; `category` is
    // the desktop's ("im.received"). A title, body, tag or category of another type than text
    // fails with the command layer's argument error.
    shell::Json notify(const shell::Json &options);
    // Withdraws the notification shown under `tag`; nothing when there is none.
    shell::Json close(const std::string &tag);

    std::vector<shell::CommandSpec> commands();
};

} // namespace tideloom::services
