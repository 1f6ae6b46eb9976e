#pragma once

#include <QString>
#include <functional>

class QQuickWindow;

namespace tideloom::host {

class Host;

// What a test or benchmark harness may change about one run; the application itself passes
// nothing.
struct RunOptions {
    // Called once the window is shown and the tray exists, on the main thread.
    std::function<void(Host &, QQuickWindow &)> onStarted;
    // Called before the host is built, e.g. to point the services elsewhere.
    std::function<void()> beforeStart;
};

// The process entry: builds the host, the window and the tray, runs the event loop and
// answers the exit status.
int run(int argc, char **argv, const RunOptions &options = {});

} // namespace tideloom::host
