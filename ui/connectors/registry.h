#pragma once

#include "ui/connectors/connector.h"
#include "ui/connectors/synchealth.h"
#include "ui/connectors/syncpauses.h"

#include <QString>
#include <memory>
#include <vector>

namespace tideloom::ui {

// The registered connectors by id, in registration order. One per UI layer, filled at
// start-up and never shrinking.
class ConnectorRegistry {
  public:
    // Throws std::runtime_error "Connector \"<id>\" is already registered" when the id is taken;
    // the registry then still holds the first one.
    void registerConnector(std::shared_ptr<Connector> connector);
    std::shared_ptr<Connector> getConnector(const QString &id) const;
    // Every registered connector, in registration order, as a new list.
    std::vector<std::shared_ptr<Connector>> listConnectors() const;

    // The sync runner's pauses for these connectors. Shared, so a run still in flight keeps
    // them alive.
    std::shared_ptr<SyncPauses> syncPauses() const { return pauses_; }
    // Where each connector's syncs stand, for the views. Shared like the pauses.
    std::shared_ptr<SyncHealth> syncHealth() const { return health_; }

  private:
    std::vector<std::shared_ptr<Connector>> connectors_;
    std::shared_ptr<SyncPauses> pauses_ = std::make_shared<SyncPauses>();
    std::shared_ptr<SyncHealth> health_ = std::make_shared<SyncHealth>();
};

} // namespace tideloom::ui
