#pragma once

#include <QUrl>

class QQmlEngine;

namespace tideloom::ui {

class AppRoot;
struct ServiceSettings;

// Prepares the UI layer in the engine before the root is drawn: the registry with the three
// connectors, the application root and the background poll, exposed to QML. The connectors
// reach the services named by `settings`, or the build-time ones when it is null.
void installUi(QQmlEngine *engine, const ServiceSettings *settings = nullptr);
// Tears the application root down when the application ends (its timers stop).
void shutdownUi();
// The QML root drawn in the window.
QUrl rootUrl();
// The application root installUi made, until it is torn down (null before).
AppRoot *appRoot();

// Makes `root` the `App` singleton of `import Tideloom.App` in `engine` (each engine has its
// own root), together with the theme's singletons. installUi calls it; tests call it with a
// root of their own making.
void exposeRoot(QQmlEngine *engine, AppRoot *root);

} // namespace tideloom::ui
