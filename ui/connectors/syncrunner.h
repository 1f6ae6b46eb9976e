#pragma once

#include "ui/store/database.h"

#include <QCoro/QCoroTask>
#include <memory>

namespace tideloom::ui {

class Connector;
class ConnectorRegistry;

// One connector's sync: fetch its current items, normalize each, then store them all in one
// transaction. The first failure (an item that cannot be normalized, a write the database
// refuses) ends the run with that failure, and nothing of the run is stored. When the
// connector's listing was complete, its stored mentions still "new" that the listing no longer
// holds become "done" in the same transaction. Answers whether it wrote anything.
QCoro::Task<bool> syncConnector(DatabaseHandle db, std::shared_ptr<Connector> connector);

// Pulls the current items of every registered connector into the store: all connectors at
// once. A connector's failure is logged as "Sync failed for connector \"<id>\":" with the
// error and leaves the others alone. A connector whose sync ends in RateLimitedError is paused
// for the time its service asked: logged once as "Sync paused for connector \"<id>\" until
// HH:MM:" with the error, and not asked again until then. Each run's outcome goes into the
// registry's SyncHealth and the `sync_states` table, classified by what the user can do; a
// refused sign-in marks the connection "error", a later run that gets through "connected".
// Completes when every connector's sync has ended; never fails.
QCoro::Task<void> syncAll(ConnectorRegistry &registry, DatabaseHandle db);
// The same on the shared handle of getDatabase(); a failed load fails every connector's run.
QCoro::Task<void> syncAll(ConnectorRegistry &registry);
// syncAll(registry), answering whether any connector's sync stored or retired mentions (false:
// the stored list is as it was).
QCoro::Task<bool> syncAllStored(ConnectorRegistry &registry);

} // namespace tideloom::ui
