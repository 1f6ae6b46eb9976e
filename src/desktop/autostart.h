#pragma once

#include "src/shell/command.h"

#include <QString>
#include <vector>

namespace tideloom::host {

// Starting Tideloom when the user logs in, into the tray. The desktop's own autostart entry is
// the only record of the choice: it is read back each time, so a change made elsewhere (a
// session-settings tool, a deleted file) shows in Settings as it is. One implementation per
// platform.
class Autostart {
  public:
    // `program`: the executable the entry starts.
    explicit Autostart(QString program);

    bool isEnabled() const;
    // Writes or removes the entry; a failure throws CommandFailure with the reason.
    void setEnabled(bool enabled) const;
    // Where the entry lives.
    QString entryPath() const;

    // "autostart_is_enabled" () → bool; "autostart_set_enabled" { enabled: bool } → null.
    std::vector<shell::CommandSpec> commands() const;

  private:
    QString program_;
};

} // namespace tideloom::host
