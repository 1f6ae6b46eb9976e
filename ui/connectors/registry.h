#pragma once

#include "ui/connectors/connector.h"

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

  private:
    std::vector<std::shared_ptr<Connector>> connectors_;
};

} // namespace tideloom::ui
