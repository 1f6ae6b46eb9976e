#pragma once

namespace tideloom::host {

// The process entry: builds the host, the window and the tray, runs the event loop and
// answers the exit status.
int run(int argc, char **argv);

} // namespace tideloom::host
