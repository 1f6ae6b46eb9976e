#pragma once

#include <QIcon>

namespace tideloom::host {

// The application's icon, the same picture the icon theme installs: the window, the tray and
// the notifications all show it. `marked` adds the small dot that says new items are unseen.
QIcon appIcon(bool marked = false);

} // namespace tideloom::host
