#pragma once

#include <QCoro/QCoroTask>

namespace tideloom::ui {

class ConnectorRegistry;

// Pulls the current items of every registered connector into the store: all connectors at
// once, each one's items stored one after another. A connector's failure is logged as
// "Sync failed for connector \"<id>\":" with the error and leaves the others alone.
// Completes when every connector's sync has ended; never fails.
QCoro::Task<void> syncAll(ConnectorRegistry &registry);

} // namespace tideloom::ui
