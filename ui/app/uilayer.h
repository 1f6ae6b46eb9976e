#pragma once

#include <QUrl>

class QQmlEngine;

namespace tideloom::ui {

// Prepares the UI layer in the engine (connectors, application root) before the root is drawn.
void installUi(QQmlEngine *engine);
// Stops the UI layer's timers when the application ends.
void shutdownUi();
// The QML root drawn in the window.
QUrl rootUrl();

} // namespace tideloom::ui
