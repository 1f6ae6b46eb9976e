#pragma once

#include "src/host/host.h"
#include "ui/connectors/servicesettings.h"

#include <QString>
#include <functional>
#include <optional>

class QQuickWindow;

namespace tideloom::host {

// What a test or benchmark harness may change about one run; the application itself passes
// nothing, so every field left unset takes the product's own behaviour.
struct RunOptions {
    // Called before the host is built, e.g. to point the services elsewhere.
    std::function<void()> beforeStart;
    // The host's options (e.g. the opener's allowed bases for fake services).
    HostOptions hostOptions;
    // Called once the host is built, before the window's contents are loaded; e.g. to swap
    // the opener's launcher.
    std::function<void(Host &)> onHostBuilt;
    // Where the connectors reach the outside services; none: the build-time settings.
    std::optional<ui::ServiceSettings> serviceSettings;
    // Called once the window is shown and the tray exists, on the main thread, just before the
    // event loop runs.
    std::function<void(Host &, QQuickWindow &)> onStarted;
};

// The process entry: builds the host, the window and the tray, runs the event loop and
// answers the exit status. When a QApplication already exists (a test program's), that one
// is used and left alive, so a harness can run the application more than once.
int run(int argc, char **argv, const RunOptions &options = {});

} // namespace tideloom::host
